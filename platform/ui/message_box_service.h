// Message boxes and choosers as services behind interfaces, so that programs show them and tests
// script them. The services in effect are process-wide; null restores the layer's own.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ui_types.h"

namespace platform::ui {

// A box with a text, a caption and the type bits (button set, icon, default button); the answer is
// the id of the button that ended it (IdOk, IdCancel, IdYes, IdNo, ...; IdCancel for Esc).
class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual int show(WindowHandle owner, const std::string& text, const std::string& caption, unsigned type) = 0;
};

MessageBoxService& messageBoxes();
void setMessageBoxService(MessageBoxService* service);

// Shows a box through the service in effect; the signature fits a message-box sink taking the
// owner as void*. A null or empty caption means the application's title.
int showMessageBox(void* owner, const char* text, const char* caption, unsigned type);

// The buttons of a type's set, as (label, id), left to right.
std::vector<std::pair<std::string, int>> standardButtons(unsigned type);

// Test double: records every box and answers from a script (IdOk once the script is used up).
class ScriptedMessageBoxes : public MessageBoxService {
public:
    struct Shown {
        WindowHandle owner;
        std::string text;
        std::string caption;
        unsigned type;
    };
    int show(WindowHandle owner, const std::string& text, const std::string& caption, unsigned type) override {
        shown.push_back(Shown{owner, text, caption, type});
        if (answers.empty()) return IdOk;
        int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<int> answers;
    std::vector<Shown> shown;
};

// A file chooser request. Filters are (description, patterns) pairs ("Layout files", "*.vxq").
// With a root the layer's confined chooser opens (rooted_file_dialog.h): it picks an existing
// file below the root and gives its path in the root's form; without one the toolkit's dialog.
struct FileChooserRequest {
    bool save = false;
    std::string title;
    std::string root;       // non-empty: the chooser shows and accepts nothing outside it
    std::string rootLabel;  // the label of the root field of a rooted chooser ("DVD Root:")
    std::string initialDirectory;
    std::string initialName;
    std::vector<std::pair<std::string, std::string>> filters;
    std::string defaultExtension;
    bool mustExist = true;  // open only
};

class ChooserService {
public:
    virtual ~ChooserService() = default;
    // The chosen file's native path, or nothing when cancelled.
    virtual std::optional<std::string> chooseFile(WindowHandle owner, const FileChooserRequest& request) = 0;
    // The chosen directory (inside root when a root is given, anywhere when root is empty), in
    // the root's form, or nothing. The layer's chooser creates no folder and takes no typed path.
    virtual std::optional<std::string> chooseFolder(WindowHandle owner, const std::string& title,
                                                    const std::string& root, const std::string& initialDirectory) = 0;
};

ChooserService& choosers();
void setChooserService(ChooserService* service);

// True when the native path exists and, with every symbolic link on it followed, is the native
// root or lies below it (platform/confine/real_root.h): a link that leads out of the root is
// outside, one that leads back in is inside.
bool isInsideRoot(const std::string& root, const std::string& path);

// Test double: answers from scripts and records the requests.
class ScriptedChoosers : public ChooserService {
public:
    std::optional<std::string> chooseFile(WindowHandle, const FileChooserRequest& request) override {
        fileRequests.push_back(request);
        if (fileAnswers.empty()) return std::nullopt;
        auto answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }
    std::optional<std::string> chooseFolder(WindowHandle, const std::string& title, const std::string& root,
                                            const std::string& initialDirectory) override {
        folderRequests.push_back({title, root, initialDirectory});
        if (folderAnswers.empty()) return std::nullopt;
        auto answer = folderAnswers.front();
        folderAnswers.pop_front();
        return answer;
    }
    struct FolderRequest {
        std::string title, root, initialDirectory;
    };
    std::deque<std::optional<std::string>> fileAnswers;
    std::deque<std::optional<std::string>> folderAnswers;
    std::vector<FileChooserRequest> fileRequests;
    std::vector<FolderRequest> folderRequests;
};

}  // namespace platform::ui
