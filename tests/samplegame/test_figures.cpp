// The demo's figures: every catalogue entry gets a model and textures the
// readers take and the painter draws, and no two entries share their files
// (the game's state tells switches apart by them).
#include <gtest/gtest.h>

#include <set>

#include "figures.h"
#include "rw/painter.h"
#include "samplegame.h"

namespace kerb::sample {
namespace {

TEST(Figures, EveryEntryIsDrawnAndOwnsItsFiles) {
    const auto figures = FigureRecords();
    std::set<std::string> models, dictionaries;
    std::vector<std::string> ids = CatalogueModelIds();
    for (const std::string& h : CatalogueHeadIds()) ids.push_back(h);
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        const std::string dff = figures(id + ".DFF"), txd = figures(id + ".txd");
        ASSERT_FALSE(dff.empty());
        ASSERT_FALSE(txd.empty());
        models.insert(dff);
        dictionaries.insert(txd);
        const rw::RgbImage picture = rw::PaintPreview(rw::ReadModel(dff), rw::ReadTextureDictionary(txd));
        std::size_t drawn = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const std::uint8_t* p = picture.At(x, y);
                drawn += (p[0] < 250 || p[1] < 250 || p[2] < 250) ? 1 : 0;
            }
        EXPECT_GT(drawn, static_cast<std::size_t>(picture.width * picture.height / 10));
    }
    EXPECT_EQ(models.size(), ids.size());
    EXPECT_EQ(dictionaries.size(), ids.size());
    EXPECT_TRUE(figures("bus.dff").empty()) << "records of no entry keep their stand-in bytes";
}

}  // namespace
}  // namespace kerb::sample
