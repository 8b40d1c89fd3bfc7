// The report list's costs that must not grow with the rows (filling, selecting all, selecting half
// the rows as ranges, painting a screenful, paging down) at 100,000 rows against 100 rows, and the
// user-file list's sort and removal of half the rows through the list against the layout library's
// SortUserFiles and RemoveUserFileAt loop alone on the same description. Each figure is a ratio of
// two times measured in this run.
//
// Usage: report_list_bench [benchmark flags]   (runs offscreen; the layout is made in $TMPDIR)

#include <unistd.h>

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "bench/support/fresh_each.h"
#include "bench/support/ratio_reporter.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/list_ctrl_ex.h"
#include "platform/ui/text_metrics.h"

namespace fs = std::filesystem;
using platform::ui::CListCtrlEx;
using platform::ui::RowRange;

namespace {

constexpr int kSmall = 100;
constexpr int kLarge = 100000;

fs::path g_work;
fs::path g_layout;

// The user-file list's columns over a description, as the editor's list shows them.
class UserList : public CListCtrlEx {
public:
    DvdFileLayoutDescriptor* descriptor = nullptr;
    int rows = 0;  // without a description: rows with made-up texts

    UserList() {
        insertColumn(0, QStringLiteral("#"), 30, Qt::AlignRight);
        insertColumn(1, QStringLiteral("File Name"), 200);
        insertColumn(2, QStringLiteral("Ext"), 50);
        insertColumn(3, QStringLiteral("Size"), 70, Qt::AlignRight);
        insertColumn(4, QStringLiteral("Edited"), 30, Qt::AlignRight);
        insertColumn(5, QStringLiteral("Alignment"), 60, Qt::AlignRight);
        SetRowSelect(true);
        resize(480, 400);
    }

    const char* GetCellText(int row, int column) override {
        const char* path = "dir\\file.bin";
        const char* extension = "bin";
        int length = row * 7;
        bool edited = false;
        int alignment = 32;
        if (descriptor) descriptor->GetUserFile(row, &path, &extension, &length, &edited, &alignment);
        switch (column) {
            case 0: std::snprintf(buffer_, sizeof buffer_, "%d", row + 1); break;
            case 1: std::snprintf(buffer_, sizeof buffer_, "%s", path); break;
            case 2: std::snprintf(buffer_, sizeof buffer_, "%s", extension); break;
            case 3: std::snprintf(buffer_, sizeof buffer_, "0x%X", static_cast<unsigned>(length)); break;
            case 4: std::snprintf(buffer_, sizeof buffer_, "%s", edited ? "Yes" : "No"); break;
            default: std::snprintf(buffer_, sizeof buffer_, "0x%X", static_cast<unsigned>(alignment)); break;
        }
        return buffer_;
    }

    // A header click on the File Name column, as the user-file list handles it.
    void sortByPath(QImage& screen) {
        descriptor->SortUserFiles(1);
        invalidateRows();
        viewport()->render(&screen);
    }

    // "Remove User File" with the selection: collected, all rows deleted from the control, the
    // entries removed from the highest index down, the list refreshed and painted.
    void removeSelected() {
        CollectSelection();
        removeAllRows();
        for (int i = selection().GetCount() - 1; i >= 0; --i) descriptor->RemoveUserFileAt(selection().GetAt(i));
        setRowCount(descriptor->GetUserFileCount());
        QImage screen(viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        viewport()->render(&screen);
    }

private:
    char buffer_[260] = {};
};

std::unique_ptr<UserList> shownList(int rows) {
    auto list = std::make_unique<UserList>();
    list->setRowCount(rows);
    list->show();
    return list;
}

void Fill(benchmark::State& state) {
    auto list = shownList(0);
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        list->setRowCount(rows);
        list->setRowCount(0);
    }
}

void SelectAll(benchmark::State& state) {
    auto list = shownList(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        list->selectAllRows();
        list->clearRowSelection();
    }
}

void SelectHalf(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    auto list = shownList(rows);
    const std::vector<RowRange> half = {{0, rows / 4 - 1}, {rows / 2, rows / 2 + rows / 4 - 1}};
    for (auto _ : state) {
        list->selectRanges(half);
        list->clearRowSelection();
    }
}

// Paints the list's rows as the screen would get them.
void paintNow(UserList& list, QImage& screen) { list.viewport()->render(&screen); }

void Paint(benchmark::State& state) {
    auto list = shownList(static_cast<int>(state.range(0)));
    list->selectRanges({{2, 4}});
    QImage screen(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) paintNow(*list, screen);
}

void PageDown(benchmark::State& state) {
    auto list = shownList(static_cast<int>(state.range(0)));
    QImage screen(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_Home}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(list.get(), &press);
            paintNow(*list, screen);
        }
    }
}

// A description loaded afresh from the generated layout.
struct Loaded {
    DvdFileLayoutDescriptor* d = CreateVXQ();
    Loaded() {
        if (!d->Load(g_layout.c_str(), true, nullptr, nullptr, nullptr) || d->GetUserFileCount() != kLarge)
            std::fprintf(stderr, "report_list_bench: the layout loaded %d entries\n", d->GetUserFileCount());
    }
    ~Loaded() { DestroyVXQ(d); }
};

void SortThroughList(benchmark::State& state) {
    Loaded loaded;
    auto list = shownList(loaded.d->GetUserFileCount());
    list->descriptor = loaded.d;
    QImage screen(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) list->sortByPath(screen);
}

void SortLibrary(benchmark::State& state) {
    Loaded loaded;
    for (auto _ : state) loaded.d->SortUserFiles(1);
}

// Every other row: half the rows in as many ranges as there are selected rows.
std::vector<RowRange> everyOtherRow(int rows) {
    std::vector<RowRange> ranges;
    for (int row = 0; row < rows; row += 2) ranges.push_back({row, row});
    return ranges;
}

void RemoveHalfThroughList(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto loaded = std::make_unique<Loaded>();
        auto list = shownList(loaded->d->GetUserFileCount());
        list->descriptor = loaded->d;
        state.ResumeTiming();
        list->selectRanges(everyOtherRow(list->rowCount()));
        list->removeSelected();
        state.PauseTiming();
        list.reset();
        loaded.reset();
        state.ResumeTiming();
    }
}

void RemoveHalfLibrary(benchmark::State& state) {
    bench::TimeOnFresh(
        state, [] { return std::make_unique<Loaded>(); },
        [](auto& loaded) {
            for (int row = (loaded->d->GetUserFileCount() - 1) / 2 * 2; row >= 0; row -= 2)
                loaded->d->RemoveUserFileAt(row);
        });
}

bool MakeLayout() {
    g_work = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
             ("report-list-bench-" + std::to_string(::getpid()));
    fs::create_directories(g_work / "reg" / "machine");
    fs::create_directories(g_work / "reg" / "user");
    fs::create_directories(g_work / "dvdroot");
    platform::setSettingsRoots({(g_work / "reg" / "machine").string(), (g_work / "reg" / "user").string()});
    g_layout = g_work / "big.vxq";
    std::ofstream out(g_layout, std::ios::binary);
    out << "\r\n[General]\r\nFileRevision=0x1\r\nDvdRoot=" << (g_work / "dvdroot").string()
        << "\r\nPlacement=beg\r\nUserStart=0x0\r\nUserAlign=0x20\r\nDvdFillByte=0x0\r\n\r\n[UserFiles]\r\n";
    const char* const extensions[] = {"bin", "dol", "thp", "adp", "txt"};
    constexpr int kFolders = 97;
    for (int f = 0; f < kFolders; ++f) fs::create_directories(g_work / "dvdroot" / ("dir" + std::to_string(f)));
    for (int i = 0; i < kLarge; ++i) {
        // Names out of order, so that the sort has work to do; a load keeps only entries whose
        // files exist, so each one gets its (empty) file.
        const int n = static_cast<int>((static_cast<long long>(i) * 7919) % kLarge);
        const std::string dir = "dir" + std::to_string(n % kFolders);
        const std::string name = "file" + std::to_string(n) + "." + extensions[n % 5];
        std::ofstream(g_work / "dvdroot" / dir / name);
        out << dir << "\\" << name << "," << (n * 13 % 65536) << ",0,32\r\n";
    }
    return static_cast<bool>(out);
}

}  // namespace

BENCHMARK(Fill)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(SelectAll)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(SelectHalf)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(Paint)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(PageDown)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(SortThroughList)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(SortLibrary)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(RemoveHalfThroughList)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RemoveHalfLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    platform::ui::installFontSubstitutions();
    QApplication::setFont(platform::ui::defaultDialogFont());
    benchmark::Initialize(&argc, argv);
    if (!MakeLayout()) {
        std::fprintf(stderr, "report_list_bench: cannot write the layout\n");
        return 1;
    }
    bench::Runner runner;
    bench::RatioReporter reporter(runner);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto scale = [&](const std::string& name) {
        return reporter.ratio(name + "/" + std::to_string(kLarge), name + "/" + std::to_string(kSmall));
    };
    runner.figure("report_list_fill_100000_vs_100_rows", scale("Fill"), 1.5);
    runner.figure("report_list_select_all_100000_vs_100_rows", scale("SelectAll"), 1.5);
    runner.figure("report_list_select_half_as_ranges_100000_vs_100_rows", scale("SelectHalf"), 1.5);
    runner.figure("report_list_paint_screenful_100000_vs_100_rows", scale("Paint"), 1.5);
    runner.figure("report_list_page_down_100000_vs_100_rows", scale("PageDown"), 1.5);
    runner.figure("user_list_sort_vs_SortUserFiles",
                  reporter.ratio("SortThroughList/iterations:8", "SortLibrary/iterations:8"), 2.0);
    runner.figure("user_list_remove_half_vs_RemoveUserFileAt_loop",
                  reporter.ratio("RemoveHalfThroughList/iterations:3", "RemoveHalfLibrary/iterations:3"), 2.0);
    platform::setSettingsRoots({});
    std::error_code error;
    fs::remove_all(g_work, error);
    return runner.exitCode();
}
