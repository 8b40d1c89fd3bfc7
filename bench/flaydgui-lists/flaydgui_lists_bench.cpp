// The user-file list's commands on a description of 100,000 entries against the library call
// each one makes, the call on the same description alone: select all and remove
// (RemoveAllUserFiles), a header click on each sort key (SortUserFiles), the cut and paste of
// 10,000 entries (CutUserFile from the highest row down, then PasteCutBuffer), the drop of 10,000
// entries (MoveUserFiles) and the real size of 10,000 entries (the file's size read and
// SetUserFile). A user feels a command that takes longer than the call plus half of it again and
// the window's refresh (50 ms): each figure is the command's time over that budget. The two sides
// run in turns, each round, on fixtures made anew and not timed; a side repeats its work until it
// is long enough to time; the median of the rounds counts.
//
// Usage: flaydgui_lists_bench [rounds]   (default 5; runs offscreen; the DVD root is made in $TMPDIR)

#include <QApplication>
#include <QFontDatabase>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "Flayd/gui/flayd_resources.h"
#include "Flayd/gui/user_file_list.h"
#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "bench/support/list_budget.h"
#include "bench/support/rounds.h"
#include "bench/support/runner.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog.h"
#include "platform/ui/text_metrics.h"

namespace fs = std::filesystem;
using namespace platform::ui;

namespace {

constexpr int kEntries = 100000;
constexpr int kMoved = 10000;

fs::path g_root;
fs::path g_layout;

// A description loaded afresh from the generated layout.
struct Loaded {
    DvdFileLayoutDescriptor* d = CreateVXQ();
    Loaded() {
        if (!d->Load(g_layout.c_str(), true, nullptr, nullptr, nullptr) || d->GetUserFileCount() != kEntries)
            std::fprintf(stderr, "flaydgui_lists_bench: the layout loaded %d entries\n", d->GetUserFileCount());
    }
    ~Loaded() { DestroyVXQ(d); }
};

// The editor's list on control 1001 of a window, on a loaded description.
class ShownList {
public:
    ShownList() : window_(makeTemplate()) {
        list = new UserFileList(1001, &window_);
        list->SetDescriptor(loaded.d);
        list->Init();
        window_.resize(640, 480);
        window_.show();
        list->updateNow();
    }
    // The 10,000 rows moved: every tenth row.
    void selectSpread() {
        std::vector<RowRange> ranges;
        for (int row = 0; row < kEntries; row += kEntries / kMoved) ranges.push_back({row, row});
        list->selectRanges(ranges);
    }
    Loaded loaded;
    UserFileList* list = nullptr;

private:
    static DialogSpec makeTemplate() {
        DialogSpec spec;
        spec.style = ws::Popup | ws::Caption | ds::SetFont;
        spec.fontFace = "MS Sans Serif";
        spec.fontPoints = 8;
        spec.cx = 330;
        spec.cy = 200;
        spec.controls = {makeControl(1001, ControlKind::ReportList, "List1", 8, 8, 311, 180,
                                     lvs::Report | lvs::OwnerData | lvs::ShowSelAlways | ws::Border)};
        return spec;
    }
    Dialog window_;
};

// The rows the spread selection names, for the library alone.
std::vector<int> spreadIndices() {
    std::vector<int> indices;
    for (int row = 0; row < kEntries; row += kEntries / kMoved) indices.push_back(row);
    return indices;
}

std::unique_ptr<ShownList> freshList() { return std::make_unique<ShownList>(); }
std::unique_ptr<Loaded> freshLoad() { return std::make_unique<Loaded>(); }
// A fresh list with the 10,000 rows to move selected.
std::unique_ptr<ShownList> freshSpreadList() {
    auto shown = freshList();
    shown->selectSpread();
    return shown;
}

// "" when the description holds `count` entries, else what it holds.
std::string Holds(DvdFileLayoutDescriptor* d, int count) {
    if (d->GetUserFileCount() == count) return "";
    return "the description holds " + std::to_string(d->GetUserFileCount()) + " entries, not " + std::to_string(count);
}

// The rows the spread selection names, for the library alone.
const std::vector<int>& spread() {
    static const std::vector<int> indices = spreadIndices();
    return indices;
}

// The library's real size of the first kMoved entries: each file's size read, SetUserFile.
void RealSizeAlone(DvdFileLayoutDescriptor* d) {
    const std::string root = d->GetDvdRoot();
    for (int row = 0; row < kMoved; ++row) {
        const char* path = nullptr;
        int length = 0;
        int alignment = 0;
        d->GetUserFile(row, &path, nullptr, &length, nullptr, &alignment);
        std::string full = root + "/" + path;
        for (char& c : full)
            if (c == '\\') c = '/';
        std::error_code error;
        const auto size = static_cast<int>(fs::file_size(full, error));
        if (!error && size != length) d->SetUserFile(path, size, true, alignment);
    }
}

// The actions, each through the list and alone, on fixtures made anew for every repeat.
std::vector<bench::ListAction> Actions() {
    std::vector<bench::ListAction> actions;
    actions.push_back(bench::ListAction{"user_list_select_all_remove_vs_RemoveAllUserFiles", 2,
                                        bench::OnFresh(freshList,
                                                       [](auto& shown) {
                                                           shown->list->OnSelectAll();
                                                           shown->list->OnRemoveUserFile();
                                                           return Holds(shown->loaded.d, 0);
                                                       }),
                                        bench::OnFresh(freshLoad, [](auto& loaded) {
                                            loaded->d->RemoveAllUserFiles();
                                            return Holds(loaded->d, 0);
                                        })});
    const char* const keys[] = {"", "path", "extension", "length"};
    for (int key = 1; key <= 3; ++key) {
        actions.push_back(bench::ListAction{std::string("user_list_sort_by_") + keys[key] + "_vs_SortUserFiles", 4,
                                            bench::OnFresh(freshList,
                                                           [key](auto& shown) {
                                                               shown->list->OnColumnClick(key);
                                                               return Holds(shown->loaded.d, kEntries);
                                                           }),
                                            bench::OnFresh(freshLoad, [key](auto& loaded) {
                                                loaded->d->SortUserFiles(key);
                                                return Holds(loaded->d, kEntries);
                                            })});
    }
    actions.push_back(bench::ListAction{"user_list_cut_paste_10000_vs_CutUserFile_PasteCutBuffer", 2,
                                        bench::OnFresh(freshSpreadList,
                                                       [](auto& shown) {
                                                           shown->list->CutSelection();
                                                           shown->list->selectRowAt(0);
                                                           shown->list->updateNow();  // row 0 is the current row
                                                           shown->list->Paste(true);
                                                           return Holds(shown->loaded.d, kEntries);
                                                       }),
                                        bench::OnFresh(freshLoad, [](auto& loaded) {
                                            loaded->d->ClearCutBuffer();
                                            for (auto i = spread().rbegin(); i != spread().rend(); ++i)
                                                loaded->d->CutUserFile(*i);
                                            loaded->d->PasteCutBuffer(0, true);
                                            return Holds(loaded->d, kEntries);
                                        })});
    actions.push_back(bench::ListAction{"user_list_drop_10000_vs_MoveUserFiles", 4,
                                        bench::OnFresh(freshSpreadList,
                                                       [](auto& shown) {
                                                           shown->list->DropAt(kEntries / 2);
                                                           return Holds(shown->loaded.d, kEntries);
                                                       }),
                                        bench::OnFresh(freshLoad, [](auto& loaded) {
                                            loaded->d->MoveUserFiles(kEntries / 2, spread().data(),
                                                                     static_cast<int>(spread().size()));
                                            return Holds(loaded->d, kEntries);
                                        })});
    actions.push_back(bench::ListAction{"user_list_real_size_10000_vs_stat_SetUserFile", 2,
                                        bench::OnFresh(freshList,
                                                       [](auto& shown) {
                                                           for (int row = 0; row < kMoved; ++row)
                                                               shown->list->UseActualFileSize(row);
                                                           return Holds(shown->loaded.d, kEntries);
                                                       }),
                                        bench::OnFresh(freshLoad, [](auto& loaded) {
                                            RealSizeAlone(loaded->d);
                                            return Holds(loaded->d, kEntries);
                                        })});
    return actions;
}

bool MakeLayout(const fs::path& work) {
    g_root = work / "dvdroot";
    g_layout = work / "big.vxq";
    std::ofstream out(g_layout, std::ios::binary);
    out << "\r\n[General]\r\nFileRevision=0x1\r\nDvdRoot=" << g_root.string()
        << "\r\nPlacement=beg\r\nUserStart=0x0\r\nUserAlign=0x20\r\nDvdFillByte=0x0\r\n\r\n[UserFiles]\r\n";
    const char* const extensions[] = {"bin", "dol", "thp", "adp", "txt"};
    constexpr int kFolders = 97;
    for (int f = 0; f < kFolders; ++f) fs::create_directories(g_root / ("dir" + std::to_string(f)));
    for (int i = 0; i < kEntries; ++i) {
        // Names and sizes out of order, so that the sorts have work to do; a load keeps only
        // entries whose files exist, so each one gets its file (of a size other than the stored
        // length, so that the real size changes every entry).
        const int n = static_cast<int>((static_cast<long long>(i) * 7919) % kEntries);
        const std::string dir = "dir" + std::to_string(n % kFolders);
        const std::string name = "file" + std::to_string(n) + "." + extensions[n % 5];
        std::ofstream(g_root / dir / name) << (n % 3 == 0 ? "x" : "");
        out << dir << "\\" << name << "," << (n * 13 % 65536 + 2) << ",0,32\r\n";
    }
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    platform::ui::Application kit;
    QApplication::setFont(platform::ui::defaultDialogFont());
    flaydgui::RegisterFlaydResources();
    const kit_test::ScratchDir work("flaydgui-lists-bench");
    const kit_test::ScratchSettings settings(work.makeDir("settings"));
    if (!MakeLayout(work.path())) {
        std::fprintf(stderr, "flaydgui_lists_bench: cannot write the layout\n");
        return 1;
    }
    bench::Runner runner;
    bench::RunListActions(runner, Actions(), argc > 1 ? std::atoi(argv[1]) : 5);
    return runner.exitCode();
}
