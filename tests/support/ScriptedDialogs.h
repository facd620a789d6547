#pragma once
// The window's dialogs answered from queues, for the tests: every dialog
// and box records what it was asked; the answers are taken in the order the
// dialogs are shown (std::nullopt cancels, no answer left cancels too).

#include "gui/Dialogs.h"

#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

namespace quillon::gui {

class ScriptedDialogs : public Dialogs {
public:
    // Answers in the order the dialogs are shown; std::nullopt cancels.
    std::deque<std::optional<QString>> fileAnswers;
    std::deque<bool> confirmAnswers;
    // What was asked.
    std::vector<FileDialogRequest> fileRequests;
    QStringList confirmTexts;
    QStringList errors;

    std::optional<QString> openFile(QWidget*, const FileDialogRequest& request) override { return nextFile(request); }
    std::optional<QString> saveFile(QWidget*, const FileDialogRequest& request) override { return nextFile(request); }
    std::optional<QString> chooseFolder(QWidget*, const QString& title, const QString& start) override
    {
        FileDialogRequest r;
        r.title = title;
        r.initialDir = start;
        return nextFile(r);
    }
    bool confirmWarning(QWidget*, const QString&, const QString& text) override
    {
        confirmTexts << text;
        if (confirmAnswers.empty())
            return false;
        const bool a = confirmAnswers.front();
        confirmAnswers.pop_front();
        return a;
    }
    void showError(QWidget*, const QString& text) override { errors << text; }

private:
    std::optional<QString> nextFile(const FileDialogRequest& request)
    {
        fileRequests.push_back(request);
        if (fileAnswers.empty())
            return std::nullopt;
        std::optional<QString> answer = std::move(fileAnswers.front());
        fileAnswers.pop_front();
        return answer;
    }
};

} // namespace quillon::gui
