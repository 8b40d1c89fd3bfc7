// The report list's costs that must not grow with the rows (filling, selecting all, selecting half
// the rows as ranges, painting a screenful, paging down) at 100,000 rows against 100 rows, and the
// user-file list's sort and removal of half the rows through the list against the layout library's
// SortUserFiles and RemoveUserFileAt loop alone on the same description. A round of a row figure
// runs each side for about 0.2 s in all, the two in turns of about 10 ms each, so that a stretch in
// which the machine is slower falls on both sides alike; the row figures are the medians of the
// rounds' ratios, the user-file ones the command's time over 1.5 times the library's plus 50 ms for
// the window's refresh.
//
// Usage: report_list_bench [rounds]   (default 5; runs offscreen; the layout is made in $TMPDIR)

#include <unistd.h>

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "bench/support/list_budget.h"
#include "bench/support/rounds.h"
#include "bench/support/runner.h"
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

// Paints the list's rows as the screen would get them.
void paintNow(UserList& list, QImage& screen) { list.viewport()->render(&screen); }

// A cost of the list at a number of rows: work on a shown list of that many rows, once.
struct RowCost {
    const char* figure;
    std::function<void(UserList&, int rows)> work;
};

std::vector<RowCost> RowCosts() {
    return {
        {"report_list_fill_100000_vs_100_rows",
         [](UserList& list, int rows) {
             list.setRowCount(0);
             list.setRowCount(rows);
         }},
        {"report_list_select_all_100000_vs_100_rows",
         [](UserList& list, int) {
             list.selectAllRows();
             list.clearRowSelection();
         }},
        {"report_list_select_half_as_ranges_100000_vs_100_rows",
         [](UserList& list, int rows) {
             list.selectRanges({{0, rows / 4 - 1}, {rows / 2, rows / 2 + rows / 4 - 1}});
             list.clearRowSelection();
         }},
        {"report_list_paint_screenful_100000_vs_100_rows",
         [](UserList& list, int) {
             QImage screen(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
             paintNow(list, screen);
         }},
        {"report_list_page_down_100000_vs_100_rows",
         [](UserList& list, int) {
             QImage screen(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
             for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_Home}) {
                 QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                 QCoreApplication::sendEvent(&list, &press);
                 paintNow(list, screen);
             }
         }},
    };
}

// Seconds per run of the cost at `rows`, repeated `repeats` times; nothing when the list lost its rows.
std::optional<double> TimeRowCost(bench::Runner& runner, const RowCost& cost, UserList& list, int rows, int repeats) {
    return runner.time(std::string(cost.figure) + " at " + std::to_string(rows) + " rows", [&]() -> std::string {
        for (int i = 0; i < repeats; ++i) cost.work(list, rows);
        return list.rowCount() == rows ? "" : "the list has " + std::to_string(list.rowCount()) + " rows";
    });
}

// A round times each side of a cost for about this long in all, in kTurns turns that alternate
// the sides, so that a time slice lost to another program moves a round's figure little and a
// slower stretch of the machine slows both sides.
constexpr double kRunSeconds = 0.2;
constexpr int kTurns = 20;

// Repeats that make a turn of about kRunSeconds / kTurns: the cost's time once is the fastest of a
// few runs after a warm-up, each of them long enough for the clock.
int RepeatsFor(const RowCost& cost, UserList& list, int rows) {
    cost.work(list, rows);  // the warm-up
    double once = 1e9;
    for (int trial = 0; trial < 3; ++trial) {
        int runs = 0;
        const auto start = std::chrono::steady_clock::now();
        double spent = 0;
        do {
            cost.work(list, rows);
            ++runs;
            spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        } while (spent < 0.005);
        once = std::min(once, spent / runs);
    }
    return static_cast<int>(std::clamp(kRunSeconds / kTurns / std::max(once, 1e-7), 1.0, 1e6));
}

// A round of a cost: the two sizes in turns, each turn `repeats` runs of a size; the seconds of one
// run at each size, over all the round's turns; nothing for a size whose list lost its rows.
struct RoundSeconds {
    std::optional<double> small, large;
};

RoundSeconds TimeRound(bench::Runner& runner, const RowCost& cost, UserList& small, int smallRepeats, UserList& large,
                       int largeRepeats) {
    double smallSeconds = 0, largeSeconds = 0;
    bool smallOk = true, largeOk = true;
    for (int turn = 0; turn < kTurns && smallOk && largeOk; ++turn) {
        const std::optional<double> s = TimeRowCost(runner, cost, small, kSmall, smallRepeats);
        const std::optional<double> l = TimeRowCost(runner, cost, large, kLarge, largeRepeats);
        smallOk = s.has_value();
        largeOk = l.has_value();
        smallSeconds += s.value_or(0);
        largeSeconds += l.value_or(0);
    }
    const auto perRun = [](bool ok, double seconds, int repeats) {
        return ok ? std::optional<double>(seconds / (static_cast<double>(kTurns) * repeats)) : std::nullopt;
    };
    return {perRun(smallOk, smallSeconds, smallRepeats), perRun(largeOk, largeSeconds, largeRepeats)};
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

// Every other row: half the rows in as many ranges as there are selected rows.
std::vector<RowRange> everyOtherRow(int rows) {
    std::vector<RowRange> ranges;
    for (int row = 0; row < rows; row += 2) ranges.push_back({row, row});
    return ranges;
}

// A list shown on a description loaded afresh.
struct ShownDescription {
    std::unique_ptr<Loaded> loaded = std::make_unique<Loaded>();
    std::unique_ptr<UserList> list = shownList(loaded->d->GetUserFileCount());
    ShownDescription() { list->descriptor = loaded->d; }
};

std::string Holds(DvdFileLayoutDescriptor* d, int count) {
    if (d->GetUserFileCount() == count) return "";
    return "the description holds " + std::to_string(d->GetUserFileCount()) + " entries, not " + std::to_string(count);
}

std::vector<bench::ListAction> Actions() {
    const auto shown = [] { return std::make_unique<ShownDescription>(); };
    const auto loaded = [] { return std::make_unique<Loaded>(); };
    return {
        bench::ListAction{"user_list_sort_vs_SortUserFiles", 4,
                          bench::OnFresh(shown,
                                         [](auto& s) {
                                             QImage screen(s->list->viewport()->size(),
                                                           QImage::Format_ARGB32_Premultiplied);
                                             s->list->sortByPath(screen);
                                             return Holds(s->loaded->d, kLarge);
                                         }),
                          bench::OnFresh(loaded,
                                         [](auto& l) {
                                             l->d->SortUserFiles(1);
                                             return Holds(l->d, kLarge);
                                         })},
        bench::ListAction{"user_list_remove_half_vs_RemoveUserFileAt_loop", 2,
                          bench::OnFresh(shown,
                                         [](auto& s) {
                                             s->list->selectRanges(everyOtherRow(s->list->rowCount()));
                                             s->list->removeSelected();
                                             return Holds(s->loaded->d, kLarge / 2);
                                         }),
                          bench::OnFresh(loaded,
                                         [](auto& l) {
                                             for (int row = (l->d->GetUserFileCount() - 1) / 2 * 2; row >= 0; row -= 2)
                                                 l->d->RemoveUserFileAt(row);
                                             return Holds(l->d, kLarge / 2);
                                         })},
    };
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
        const std::ofstream created(g_work / "dvdroot" / dir / name);  // an empty file
        out << dir << "\\" << name << "," << (n * 13 % 65536) << ",0,32\r\n";
    }
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    platform::ui::installFontSubstitutions();
    QApplication::setFont(platform::ui::defaultDialogFont());
    if (!MakeLayout()) {
        std::fprintf(stderr, "report_list_bench: cannot write the layout\n");
        return 1;
    }
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    bench::Runner runner;
    auto small = shownList(kSmall), large = shownList(kLarge);
    large->selectRanges({{2, 4}});
    small->selectRanges({{2, 4}});
    for (const RowCost& cost : RowCosts()) {
        const int smallRepeats = RepeatsFor(cost, *small, kSmall), largeRepeats = RepeatsFor(cost, *large, kLarge);
        bench::Rounds growth;
        for (int round = 0; round < rounds; ++round) {
            const RoundSeconds seconds = TimeRound(runner, cost, *small, smallRepeats, *large, largeRepeats);
            growth.addRatio(seconds.large, seconds.small);
        }
        runner.figure(cost.figure, growth.median(), 1.5);
    }
    small.reset();
    large.reset();
    bench::RunListActions(runner, Actions(), rounds);
    platform::setSettingsRoots({});
    std::error_code error;
    fs::remove_all(g_work, error);
    return runner.exitCode();
}
