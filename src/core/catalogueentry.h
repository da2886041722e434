#pragma once
// A catalogue entry: a folder holding model.des and, after the first run, the
// entry's model file and texture dictionary named after its id. The own models'
// library keeps its entries the same way.
#include <filesystem>
#include <string>

namespace kerb {

struct clsModel {
    // The entry's folder, with a trailing separator, as the listing of its
    // parent spells it: a path, so no name is lost to a narrow text encoding.
    std::filesystem::path sPath;
    std::string sFullName;  // sName + "   [" + sId + "]"; list text and key
    std::string sName;      // first field of model.des
    std::string sId;        // folder name
};

}  // namespace kerb
