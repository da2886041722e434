#include "ui/gamestateview.h"

#include <QComboBox>
#include <QLabel>
#include <QMetaObject>
#include <QWidget>

#include "ui/qtext.h"

namespace kerb::ui {

namespace {
constexpr int kKeyRole = kEntryKeyRole;

std::string KeyAt(const QComboBox* box, int i) {
    const QVariant key = box->itemData(i, kKeyRole);
    return key.isValid() ? S(key.toString()) : S(box->itemText(i));
}
}  // namespace

std::string EntryKey(const QComboBox* box) {
    const int i = box->currentIndex();
    return i < 0 ? std::string() : KeyAt(box, i);
}

QString StateListText(const std::string& fullName, const EntryState* state) {
    QString text = Q(fullName);
    if (!state) return text;
    const std::string source = StateSource(*state);
    if (!source.empty()) text += QStringLiteral("   \u2192 ") + Q(source);
    return text;
}

void ShowEntryState(QLabel* line, const AppState& state, const QComboBox* list, bool head) {
    if (!line) return;
    const EntryState* e = state.game.read && list ? state.game.Find(head, EntryKey(list)) : nullptr;
    line->setText(e ? Q(DescribeState(*e)) : QString());
    line->setToolTip(line->text());
    // The window was laid out for the text it had then: a longer one gets the
    // room it needs, never a cut.
    if (line->heightForWidth(line->width()) > line->height()) {
        QWidget* window = line->window();
        if (window->metaObject()->indexOfSlot("Relayout()") >= 0) QMetaObject::invokeMethod(window, "Relayout");
    }
}

void ShowGameState(QWidget* window, const AppState& state) {
    if (!window) return;
    struct Tab {
        const char* list;
        const char* line;
        bool head;
    };
    for (const Tab& t : {Tab{"cmbToReplace", "lblGameLoads", false}, Tab{"cmbHeadToReplace", "lblHeadGameLoads", true}}) {
        auto* box = window->findChild<QComboBox*>(QString::fromLatin1(t.list));
        if (!box) continue;
        for (int i = 0; i < box->count(); ++i) {
            const std::string key = KeyAt(box, i);
            const QString text = StateListText(key, state.game.read ? state.game.Find(t.head, key) : nullptr);
            // The key is kept beside a text that is more than it; a text that
            // is the key is its own (each change redraws the list).
            if (!box->itemData(i, kKeyRole).isValid() && text != Q(key)) box->setItemData(i, Q(key), kKeyRole);
            if (box->itemText(i) != text) box->setItemText(i, text);
        }
        ShowEntryState(window->findChild<QLabel*>(QString::fromLatin1(t.line)), state, box, t.head);
    }
}

}  // namespace kerb::ui
