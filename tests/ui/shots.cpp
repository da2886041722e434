// Grabs every tab of the main window, the options dialog and the extraction
// window into PNG files, for looking at the layout with the platform's fonts.
//   [KERBWRIGHT_FONT_SIZE=points] kerb-ui-shots <output folder>
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QThread>
#include <cstdio>

#include "models/switch.h"
#include "ui/controls.h"
#include "ui/frmextract.h"
#include "ui/gamestateview.h"
#include "ui/frminstall.h"
#include "ui/frmoption.h"
#include "ui/tabheader.h"
#include "figures.h"
#include "rwwriter.h"
#include "uifixture.h"

// Loads one main window over a generated sample game and saves it tab by tab, then the Models tab
// after a switch, then three dialogs that have this window as their parent. The order matters: the
// switch changes the game folder, so the plain tabs are taken before it. A wrong number of
// arguments ends with 2, a start-up that fails with 1.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kerb-ui-shots <output folder>\n");
        return 2;
    }
    QApplication app(argc, argv);
    // As the program does: KERBWRIGHT_FONT_SIZE picks the size of the window's font.
    kerb::ui::ApplyFontSizeChoice();
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    // Figures of our own making, so the previews are drawn.
    kerb::sample::Options figures;
    // The records must be in the options before GameSetup is built, as it takes the options in its
    // constructor.
    figures.recordContent = kerb::sample::FigureRecords();
    kerb::uitest::GameSetup s(figures);
    s.StoreGamePath(s.GameFolder());
    auto w = s.MakeMain();
    const bool up = w->Load();
    // Prompts are recorded instead of shown, so they are printed here, before the check of `up`:
    // otherwise a failed start-up would end without its messages.
    for (const auto& p : s.prompter.prompts) std::printf("prompt [%s] %s\n", p.title.c_str(), p.text.c_str());
    if (!up) return 1;
    const kerb::ui::Scale scale = kerb::ui::LayoutScale(w->centralWidget());
    std::printf("font %s %.1f pt: window %dx%d, client %dx%d, scale %.3f x %.3f\n",
                QFontInfo(QApplication::font()).family().toUtf8().constData(), QApplication::font().pointSizeF(),
                w->width(), w->height(), w->centralWidget()->width(), w->centralWidget()->height(), scale.x(),
                scale.y());
    // One name for each tab, in tab order: index 1 is saved as tab-heads.png. The loop runs to the
    // window's tab count, so a tab added there needs a name here too.
    const char* names[] = {"models", "heads", "pedstats", "pedbehaviors", "pedgroups", "pedgeneral"};
    for (int i = 0; i < w->Tabs()->Count(); ++i) {
        w->Tabs()->SetCurrentIndex(i);
        // Layout and paint events from the change of tab are still queued; they are handled before
        // the picture is taken.
        app.processEvents();
        w->grab().save(out + QStringLiteral("/tab-%1.png").arg(QString::fromLatin1(names[i])));
    }
    {
        // The Models tab once a switch has been made: the state after the name and under the previews.
        const kerb::clsModel *medic = nullptr, *army = nullptr;
        // Both pointers are still used after the loop and after ReadState, so the models must stay
        // where they are in the collection. If either id is not found, this picture is left out.
        for (const auto& item : s.state.colModels) {
            if (item.value.sId == "medic") medic = &item.value;
            if (item.value.sId == "army") army = &item.value;
        }
        if (medic && army) {
            kerb::RecordingPrompter quiet;
            const kerb::SwitchResult r =
                kerb::SwitchModel(*s.state.gameFolder, *medic, *army, false, quiet, kerb::SwitchParts{false, true});
            // A failed switch is only reported; the picture is still made, from whatever state the
            // game is then in.
            if (!r.failure.empty()) std::printf("switch: %s\n", r.failure.c_str());
            // The switch is called on the game folder, not on the window, so the state is read
            // anew and then handed to the window before the picture.
            kerb::ReadState(s.state);
            kerb::ui::ShowGameState(w.get(), s.state);
            w->Tabs()->SetCurrentIndex(0);
            auto* list = w->findChild<QComboBox*>(QStringLiteral("cmbToReplace"));
            // The entries are matched by their beginning, because the state may follow the name in
            // the text. The loop does not stop at a match, so the last matching entry stays
            // chosen.
            for (int i = 0; i < list->count(); ++i)
                if (list->itemText(i).startsWith(QString::fromStdString(medic->sFullName))) list->setCurrentIndex(i);
            auto* with = w->findChild<QComboBox*>(QStringLiteral("cmbReplaceWith"));
            for (int i = 0; i < with->count(); ++i)
                if (with->itemText(i).startsWith(QString::fromStdString(army->sFullName))) with->setCurrentIndex(i);
            // The pictures are drawn in the background: a moment for them to come.
            for (int i = 0; i < 50; ++i) {
                // Fifty turns of 10 ms give the drawing about half a second, and handling events
                // in each turn lets finished pictures reach the window.
                app.processEvents();
                QThread::msleep(10);
            }
            w->grab().save(out + QStringLiteral("/tab-models-state.png"));
        }
    }
    {
        kerb::ui::frmOption dlg(s.state.gameFolder, s.store, s.prompter, s.Chooser(), w.get());
        dlg.show();
        app.processEvents();
        dlg.grab().save(out + QStringLiteral("/options.png"));
    }
    {
        kerb::ui::frmExtract dlg(s.state.install, *s.state.gameFolder, s.prompter, w.get());
        dlg.setWindowTitle(QStringLiteral("Extracting : (50%) army.dff"));
        // show() returns at once, where exec() would wait for the dialog to close before a picture
        // could be taken.
        dlg.show();
        app.processEvents();
        dlg.grab().save(out + QStringLiteral("/extract.png"));
    }
    {
        // The confirmation of an own model whose dictionary lacks one texture.
        const auto dir = s.temp.path() / "own";
        std::filesystem::create_directories(dir);
        // The model asks for two textures, body and face, and the dictionary written below holds
        // only body, so face is the one that is lacking.
        kerb::rw::Material body, face;
        body.texture = "body";
        face.texture = "face";
        kerb::rwtest::ClumpSpec clump;
        clump.geometries.push_back(kerb::rwtest::PedShape(400, "body"));
        clump.geometries.push_back(kerb::rwtest::Quad(face, 0.3f, 0.1f, 1.5f, 1.7f));
        kerb::testing::WriteFile(dir / "mine.dff", kerb::rwtest::WriteModel({clump}));
        kerb::testing::WriteFile(dir / "mine.txd",
                                 kerb::rwtest::WriteTextureDictionary({kerb::rwtest::PedTexture("body", 32)}));
        // The check is given paths, so both files have to be on disk before it.
        const kerb::OwnFileCheck check = kerb::CheckOwnFiles(dir / "mine.dff", dir / "mine.txd");
        kerb::ui::frmInstall dlg(check, s.state.colModels, s.state.colModels.At(0).sFullName, kerb::ui::NoPreviewPicture(),
                                 false, w.get());
        dlg.show();
        app.processEvents();
        dlg.grab().save(out + QStringLiteral("/install.png"));
    }
    return 0;
}
