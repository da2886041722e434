// The main window's six pages: the Models page is built with the window, the
// others when first shown or asked for, each then wired, filled and laid out
// as if it had been there from the start.
#include <QComboBox>
#include <QPushButton>
#include <QShortcut>

#include "ui/accessibility.h"
#include "ui/controls.h"
#include "ui/editguard.h"
#include "ui/frmmain.h"
#include "ui/frmmain_parts.h"
#include "ui/gamestateview.h"
#include "ui/statusline.h"
#include "ui/tab_heads.h"
#include "ui/tab_models.h"
#include "ui/tab_pedbehaviors.h"
#include "ui/tab_pedgeneral.h"
#include "ui/tab_pedgroups.h"
#include "ui/tab_pedstats.h"
#include "ui/tabheader.h"

namespace kerb::ui {

using namespace mainform;

namespace {
constexpr const char* kTitles[] = {"Models", "Heads", "Ped Stats", "Ped Behaviors", "Ped Groups", "Ped General Info"};
}  // namespace

void frmMain::BuildTabs() {
    tabs_ = new MultiRowTabs(kTabsPerRow, Scale().Y(kTabRowHeight), centralWidget());
    Place(tabs_, "tabMain", kTabsLeft, kTabsTop, kTabsWidth, kTabsHeight);
    connect(tabs_, &MultiRowTabs::pageBuilt, this, [this](int index, QWidget* page) { OnPageBuilt(index, page); });
    // The first page is what the window shows; the others wait until they are opened.
    tabs_->AddPage(BuildPage(0), QString::fromLatin1(kTitles[0]));
    OnPageBuilt(0, tabs_->Page(0));
    for (int i = 1; i < static_cast<int>(std::size(kTitles)); ++i)
        tabs_->AddPage([this, i] { return BuildPage(i); }, QString::fromLatin1(kTitles[i]));
    tabs_->SetCurrentIndex(0);
    connect(tabs_, &MultiRowTabs::currentChanged, this, [this](int index) { OnTabChanged(index); });
    // Ctrl+Tab and Ctrl+Shift+Tab go round the tabs, as in any tabbed window.
    auto step = [this](int by) {
        const int n = tabs_->Count();
        tabs_->SetCurrentIndex((tabs_->CurrentIndex() + by + n) % n);
    };
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    next->setObjectName(QStringLiteral("keyNextTab"));
    connect(next, &QShortcut::activated, this, [step] { step(1); });
    auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this);
    previous->setObjectName(QStringLiteral("keyPreviousTab"));
    connect(previous, &QShortcut::activated, this, [step] { step(-1); });
    // Some platforms report Ctrl+Shift+Tab as Ctrl+Shift+Tab, not as Backtab.
    auto* previousTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), this);
    connect(previousTab, &QShortcut::activated, this, [step] { step(-1); });
}

QWidget* frmMain::BuildPage(int index) {
    QWidget* page = nullptr;
    // Values typed but not applied are never dropped without a question.
    auto guard = [this](auto* tab, int at, const char* list, const char* file) {
        auto* g = new EditGuard(tab, tab->template findChild<QComboBox*>(QString::fromLatin1(list)),
                                [tab] { return tab->Apply(); }, QString::fromLatin1(file), prompter_);
        guards_[static_cast<std::size_t>(at - 2)] = g;
        connect(tab, &std::remove_pointer_t<decltype(tab)>::applied, this, [this, g](const QString& what) {
            g->Reset();
            ShowStatus(this, what);
        });
        fills_[static_cast<std::size_t>(at)] = [tab] { tab->Fill(); };
        return tab;
    };
    switch (index) {
        case 0: {
            auto* models = new TabModels(state_, prompter_, *previews_, tabs_);
            AddInstallButton(models, state_, prompter_, chooser_, kModelInstall);
            fills_[0] = [models] { models->Fill(); };
            page = modelsPage_ = models;
            break;
        }
        case 1: {
            auto* heads = new TabHeads(state_, prompter_, *previews_, tabs_);
            AddInstallButton(heads, state_, prompter_, chooser_, kHeadInstall);
            fills_[1] = [heads] { heads->Fill(); };
            page = headsPage_ = heads;
            break;
        }
        case 2: page = guard(new TabPedStats(state_, prompter_, tabs_), 2, "cmbPedStat", "pedstats.dat"); break;
        case 3: page = guard(new TabPedBehaviors(state_, prompter_, tabs_), 3, "cmbPedBehavior", "ped.dat"); break;
        case 4: page = guard(new TabPedGroups(state_, prompter_, tabs_), 4, "cmbPedGroup", "pedgrp.dat"); break;
        default: page = guard(new TabPedGeneral(state_, prompter_, tabs_), 5, "cmbPedDefault", "default.ide"); break;
    }
    // Each page covers the whole tab control.
    SetTwipsArea(page, kTabsWidth, kTabsHeight);
    return page;
}

void frmMain::OnPageBuilt(int index, QWidget* page) {
    MakeAccessible(page);
    // A page built after the lists were filled shows what the others do.
    if (listsFilled_) {
        const std::size_t i = static_cast<std::size_t>(index);
        if (fills_[i]) fills_[i]();
        if (state_.game.read) ShowGameState(page, state_);
    }
    if (switchingDisabled_)
        if (auto* b = page->findChild<QPushButton*>(QStringLiteral("cmdHeadKerbmix"))) b->setEnabled(false);
    // Its captions may need a larger scale than the pages built before: the
    // window grows now, while the page is opened, never under a page shown.
    if (laidOut_) Relayout();
}

}  // namespace kerb::ui
