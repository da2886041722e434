#pragma once
// A catalogue entry: a folder holding model.des and, after the first run, the
// entry's model file and texture dictionary named after its id. The own models'
// library keeps its entries the same way.
#include <string>

namespace kerb {

struct clsModel {
    std::string sPath;      // catalogue folder with trailing separator
    std::string sFullName;  // sName + "   [" + sId + "]"; list text and key
    std::string sName;      // first field of model.des
    std::string sId;        // folder name
};

}  // namespace kerb
