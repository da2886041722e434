#pragma once
// Watches one ped tab for values the user changed but did not apply, so they
// are never dropped without a word: choosing another record asks first
// (Apply, Discard, Cancel), and the window asks the same before it changes
// tab, quits or reads the tab's file again.
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>

#include "core/prompter.h"

class QComboBox;
class QWidget;

namespace kerb::ui {

class EditGuard : public QObject {
    Q_OBJECT
public:
    // `records` is the tab's list of records; `apply` stores what the tab
    // shows (true when it was written); `file` names the file in questions.
    EditGuard(QWidget* tab, QComboBox* records, std::function<bool()> apply, QString file, IPrompter& prompter);

    enum class Answer { Applied, Discarded, Cancelled };

    // The user changed a value since the record was shown or applied.
    bool Dirty() const;
    // Asks what to do with an unapplied change (nothing asked when there is
    // none: Discarded). `canCancel`: a Cancel button is offered.
    Answer AskBeforeLeaving(bool canCancel = true);
    // The record shown is taken as it is now: nothing unapplied.
    void Reset();
    // The values the user typed, to be put back after the tab was filled anew.
    using Values = std::map<QString, QString>;
    Values Typed() const;
    void PutBack(const Values& values);
    QString RecordName() const;
    QString File() const { return file_; }
    // While set, record changes made by code are not questioned.
    void SetQuiet(bool quiet) { quiet_ = quiet; }

private:
    Values Snapshot() const;
    void Restore(const Values& values);
    void OnRecordChanged(int index);

    QWidget* tab_;
    QComboBox* records_;
    std::function<bool()> apply_;
    QString file_;
    IPrompter& prompter_;
    Values shown_;                  // what the record showed when chosen or applied
    std::optional<Values> edited_;  // after the user's last change
    int shownIndex_ = -1;
    bool quiet_ = false;
    bool busy_ = false;
};

}  // namespace kerb::ui
