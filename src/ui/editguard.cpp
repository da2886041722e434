/*
 * Tracks one tab's unapplied edits by comparing two snapshots of its widgets: shown_, taken when a
 * record is displayed or applied, and edited_, taken after a user's change. A record change is
 * noticed once the tab has been refilled, so OnRecordChanged first puts the old record and its
 * typed values back, then asks, and then moves on or stays. busy_ keeps the guard from reacting to
 * its own writes. Widgets are looked up and connected once, in the constructor, so the tab must be
 * fully built and wired before it.
 */
#include "ui/editguard.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QWidget>

#include "ui/qtext.h"

namespace kerb::ui {

EditGuard::EditGuard(QWidget* tab, QComboBox* records, std::function<bool()> apply, QString file,
                     IPrompter& prompter)
    : QObject(tab), tab_(tab), records_(records), apply_(std::move(apply)), file_(std::move(file)), prompter_(prompter) {
    // Only what the user does counts as an edit; a record shown by code is not one.
    auto edited = [this] {
        if (!busy_) edited_ = Snapshot();
    };
    for (QLineEdit* e : tab->findChildren<QLineEdit*>())
        if (!qobject_cast<QComboBox*>(e->parentWidget())) connect(e, &QLineEdit::textEdited, this, edited);
    for (QCheckBox* c : tab->findChildren<QCheckBox*>()) connect(c, &QCheckBox::clicked, this, edited);
    for (QComboBox* c : tab->findChildren<QComboBox*>())
        if (c != records) connect(c, &QComboBox::activated, this, edited);
    // Buttons that move list items are edits; the Apply button is not.
    for (QPushButton* b : tab->findChildren<QPushButton*>())
        if (!b->objectName().endsWith(QStringLiteral("Apply"))) connect(b, &QPushButton::clicked, this, edited);
    // Connected after the tab's own handler: the new record is shown by then.
    connect(records, &QComboBox::currentIndexChanged, this, &EditGuard::OnRecordChanged);
}

// Values are keyed by object name, so two widgets sharing a name would overwrite each other. The
// records list is left out because moving through it is no edit; a combo box's inner line edit is
// covered by the box's own text.
EditGuard::Values EditGuard::Snapshot() const {
    Values v;
    for (QLineEdit* e : tab_->findChildren<QLineEdit*>())
        if (!qobject_cast<QComboBox*>(e->parentWidget())) v[e->objectName()] = e->text();
    for (QCheckBox* c : tab_->findChildren<QCheckBox*>()) v[c->objectName()] = c->isChecked() ? "1" : "0";
    for (QComboBox* c : tab_->findChildren<QComboBox*>())
        if (c != records_) v[c->objectName()] = QString::number(c->currentIndex()) + QLatin1Char('\n') + c->currentText();
    for (QListWidget* l : tab_->findChildren<QListWidget*>()) {
        QStringList items;
        for (int i = 0; i < l->count(); ++i) items << l->item(i)->text();
        v[l->objectName()] = items.join(QLatin1Char('\n'));
    }
    return v;
}

void EditGuard::Restore(const Values& values) {
    busy_ = true;
    for (const auto& [name, value] : values) {
        QWidget* w = tab_->findChild<QWidget*>(name);
        // Keeps the tab's handlers from running on a half-restored tab. A name without a widget
        // gives null here, which the blocker and the casts below accept.
        const QSignalBlocker quiet(w);
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            e->setText(value);
        } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
            c->setChecked(value == QLatin1String("1"));
        } else if (auto* box = qobject_cast<QComboBox*>(w)) {
            // Only the index counts: "2\nabc" selects entry 2, so the box must still hold the
            // entries it had at the snapshot.
            box->setCurrentIndex(value.section(QLatin1Char('\n'), 0, 0).toInt());
        } else if (auto* l = qobject_cast<QListWidget*>(w)) {
            l->clear();
            // Splitting an empty string would give one empty item instead of an empty list.
            if (!value.isEmpty()) l->addItems(value.split(QLatin1Char('\n')));
        }
    }
    busy_ = false;
}

// Changing 4 to 5 and back to 4 leaves edited_ set but equal to shown_, so nothing is asked.
bool EditGuard::Dirty() const { return edited_ && *edited_ != shown_; }

QString EditGuard::RecordName() const {
    return shownIndex_ >= 0 && shownIndex_ < records_->count() ? records_->itemText(shownIndex_) : records_->currentText();
}

void EditGuard::Reset() {
    shown_ = Snapshot();
    shownIndex_ = records_->currentIndex();
    edited_.reset();
}

EditGuard::Values EditGuard::Typed() const { return edited_ ? *edited_ : Snapshot(); }

void EditGuard::PutBack(const Values& values) {
    // Taken before Restore, so the typed values are compared with the freshly filled ones.
    shown_ = Snapshot();
    shownIndex_ = records_->currentIndex();
    Restore(values);
    edited_ = values;
}

EditGuard::Answer EditGuard::AskBeforeLeaving(bool canCancel) {
    if (!Dirty()) return Answer::Discarded;
    std::vector<std::string> buttons = {"Apply", "Discard"};
    if (canCancel) buttons.push_back("Cancel");
    const std::size_t c = prompter_.Choose(
        "Changes not applied",
        S(file_) + ": the changes to " + S(RecordName()) + " have not been applied.\r\n\r\nApply them now?", buttons);
    if (c == 0) {
        // A failed apply keeps the typed values in the tab; Cancelled tells the caller to stay,
        // where staying is possible.
        if (!apply_()) return canCancel ? Answer::Cancelled : Answer::Discarded;
        Reset();
        return Answer::Applied;
    }
    if (c == 1) {
        Restore(shown_);
        edited_.reset();
        return Answer::Discarded;
    }
    return Answer::Cancelled;
}

void EditGuard::OnRecordChanged(int index) {
    if (busy_) return;
    if (quiet_ || !Dirty() || shownIndex_ < 0) {
        Reset();
        return;
    }
    // The tab already shows the new record: the user's values of the one left
    // go back into the tab while the question is asked about them.
    const Values typed = *edited_;
    const int chosen = index;
    busy_ = true;
    {
        const QSignalBlocker quiet(records_);
        // With signals blocked the tab is not refilled, and apply_ runs with the old record
        // selected rather than the new one.
        records_->setCurrentIndex(shownIndex_);
    }
    busy_ = false;
    const Values newShown = shown_;
    Restore(typed);
    const Answer a = AskBeforeLeaving(true);
    if (a == Answer::Cancelled) {
        // Stay on the record with its changes.
        shown_ = newShown;
        edited_ = Snapshot();
        return;
    }
    // Applied or discarded: the record chosen is shown (by the tab's own handler).
    edited_.reset();
    // This emits the change again and re-enters this method; with edited_ cleared, that call just
    // resets to the new record.
    records_->setCurrentIndex(chosen);
}

}  // namespace kerb::ui
