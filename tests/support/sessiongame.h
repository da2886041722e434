#pragma once
// A fixture for suites that drive the operations on a game: one extracted
// sample per suite, a fresh copy of it per test loaded into an AppState.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "session/appstate.h"
#include "support/extracted.h"

namespace kerb::testing {

// `Suite` names its temporary folder with a static `kFolder`.
template <class Suite>
class SessionGame : public ::testing::Test {
public:
    static void SetUpTestSuite() { sample_ = std::make_unique<ExtractedSample>(Suite::kFolder, KERB_BIN_DIR "/data"); }
    static void TearDownTestSuite() { sample_.reset(); }
    void SetUp() override {
        dir_ = sample_->FreshCopy(::testing::UnitTest::GetInstance()->current_test_info()->name());
        state.install = Installation(dir_ / "install");
        state.gameFolder = GameFolder::Open((dir_ / "game").string());
        state.ownLibrary = dir_ / "own";
        LoadCollections(state);
        ASSERT_TRUE(state.gameFolder);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const clsModel& Model(const std::string& id) const {
        for (const auto& item : state.colModels)
            if (item.value.sId == id) return item.value;
        throw std::runtime_error("no model " + id);
    }

    static inline std::unique_ptr<ExtractedSample> sample_;
    std::filesystem::path dir_;
    AppState state;
};

}  // namespace kerb::testing
