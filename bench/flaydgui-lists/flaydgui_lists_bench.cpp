// The user-file list's commands on a description of 100,000 entries against the same operation on
// the layout description alone, each figure a ratio of two times measured in this run: select all
// and remove (RemoveAllUserFiles), a header click on each sort key (SortUserFiles), the cut and
// paste of 10,000 entries (CutUserFile from the highest row down, then PasteCutBuffer), the drop
// of 10,000 entries (MoveUserFiles) and the real size of 10,000 entries (the file's size read and
// SetUserFile).
//
// Usage: flaydgui_lists_bench [benchmark flags]   (runs offscreen; the DVD root is made in $TMPDIR)

#include <QApplication>
#include <QFontDatabase>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "Flayd/gui/flayd_resources.h"
#include "Flayd/gui/user_file_list.h"
#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "bench/support/fresh_each.h"
#include "bench/support/ratio_reporter.h"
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

void RemoveAllThroughList(benchmark::State& state) {
    bench::TimeOnFresh(state, freshList, [](auto& shown) {
        shown->list->OnSelectAll();
        shown->list->OnRemoveUserFile();
    });
}

void RemoveAllLibrary(benchmark::State& state) {
    bench::TimeOnFresh(state, freshLoad, [](auto& loaded) { loaded->d->RemoveAllUserFiles(); });
}

void SortThroughList(benchmark::State& state) {
    ShownList shown;
    const int key = static_cast<int>(state.range(0));
    for (auto _ : state) shown.list->OnColumnClick(key);
}

void SortLibrary(benchmark::State& state) {
    Loaded loaded;
    const int key = static_cast<int>(state.range(0));
    for (auto _ : state) loaded.d->SortUserFiles(key);
}

void CutPasteThroughList(benchmark::State& state) {
    const auto selected = [] {
        auto shown = freshList();
        shown->selectSpread();
        return shown;
    };
    bench::TimeOnFresh(state, selected, [](auto& shown) {
        shown->list->CutSelection();
        shown->list->selectRowAt(0);
        shown->list->updateNow();  // row 0 is the current row
        shown->list->Paste(true);
    });
}

void CutPasteLibrary(benchmark::State& state) {
    const std::vector<int> indices = spreadIndices();
    bench::TimeOnFresh(state, freshLoad, [&indices](auto& loaded) {
        loaded->d->ClearCutBuffer();
        for (auto i = indices.rbegin(); i != indices.rend(); ++i) loaded->d->CutUserFile(*i);
        loaded->d->PasteCutBuffer(0, true);
    });
}

void DropThroughList(benchmark::State& state) {
    ShownList shown;
    for (auto _ : state) {
        shown.selectSpread();
        shown.list->DropAt(kEntries / 2);
    }
}

void DropLibrary(benchmark::State& state) {
    Loaded loaded;
    const std::vector<int> indices = spreadIndices();
    for (auto _ : state) loaded.d->MoveUserFiles(kEntries / 2, indices.data(), static_cast<int>(indices.size()));
}

void RealSizeThroughList(benchmark::State& state) {
    bench::TimeOnFresh(state, freshList, [](auto& shown) {
        for (int row = 0; row < kMoved; ++row) shown->list->UseActualFileSize(row);
    });
}

void RealSizeLibrary(benchmark::State& state) {
    bench::TimeOnFresh(state, freshLoad, [](auto& loaded) {
        const std::string root = loaded->d->GetDvdRoot();
        for (int row = 0; row < kMoved; ++row) {
            const char* path = nullptr;
            int length = 0;
            int alignment = 0;
            loaded->d->GetUserFile(row, &path, nullptr, &length, nullptr, &alignment);
            std::string full = root + "/" + path;
            for (char& c : full)
                if (c == '\\') c = '/';
            std::error_code error;
            const auto size = static_cast<int>(fs::file_size(full, error));
            if (!error && size != length) loaded->d->SetUserFile(path, size, true, alignment);
        }
    });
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

BENCHMARK(RemoveAllThroughList)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RemoveAllLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SortThroughList)->DenseRange(1, 3)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(SortLibrary)->DenseRange(1, 3)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(CutPasteThroughList)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CutPasteLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DropThroughList)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(DropLibrary)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(RealSizeThroughList)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RealSizeLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    platform::ui::Application kit;
    QApplication::setFont(platform::ui::defaultDialogFont());
    flaydgui::RegisterFlaydResources();
    benchmark::Initialize(&argc, argv);
    const kit_test::ScratchDir work("flaydgui-lists-bench");
    const kit_test::ScratchSettings settings(work.makeDir("settings"));
    if (!MakeLayout(work.path())) {
        std::fprintf(stderr, "flaydgui_lists_bench: cannot write the layout\n");
        return 1;
    }
    bench::Runner runner;
    bench::RatioReporter reporter(runner);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    runner.figure("user_list_select_all_remove_vs_RemoveAllUserFiles",
                  reporter.ratio("RemoveAllThroughList/iterations:3", "RemoveAllLibrary/iterations:3"), 2.0);
    const char* const keys[] = {"", "path", "extension", "length"};
    for (int key = 1; key <= 3; ++key)
        runner.figure(std::string("user_list_sort_by_") + keys[key] + "_vs_SortUserFiles",
                      reporter.ratio("SortThroughList/" + std::to_string(key) + "/iterations:6",
                                     "SortLibrary/" + std::to_string(key) + "/iterations:6"),
                      2.0);
    runner.figure("user_list_cut_paste_10000_vs_CutUserFile_PasteCutBuffer",
                  reporter.ratio("CutPasteThroughList/iterations:3", "CutPasteLibrary/iterations:3"), 2.0);
    runner.figure("user_list_drop_10000_vs_MoveUserFiles",
                  reporter.ratio("DropThroughList/iterations:6", "DropLibrary/iterations:6"), 2.0);
    runner.figure("user_list_real_size_10000_vs_stat_SetUserFile",
                  reporter.ratio("RealSizeThroughList/iterations:3", "RealSizeLibrary/iterations:3"), 2.0);
    return runner.exitCode();
}
