// FlaydGUI against the console editor, in one run on one generated DVD root:
// - opening a layout of 100,000 entries (the editor started on "-change FILE", window shown)
//   against the console editor's "-change FILE" with no parameters;
// - starting with "-new" on the root against the console editor's "-new";
// - a change of User Align on the General page (store, realignment, views) against
//   ApplyFileAlignment alone.
// Each figure is the best of a few runs of each side.
//
// Usage: flaydgui_bench [files]   (default 100000; the tree is made in $TMPDIR and removed after)
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Flayd/console/flayd_console.h"
#include "Flayd/gui/flayd_app.h"
#include "Flayd/gui/flayd_dlg.h"
#include "Flayd/gui/general_tabbed_page.h"
#include "bench/support/figure.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"
#include "platform/ui/message_box_service.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 3;

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double best(const std::function<double()>& run) {
    double result = 1e100;
    for (int i = 0; i < kRuns; ++i) result = std::min(result, run());
    return result;
}

void makeTree(const fs::path& root, int files) {
    const int perDirectory = 1000;
    for (int i = 0; i < files; ++i) {
        const fs::path sub =
            root / ("dir" + std::to_string(i / perDirectory / 10)) / ("sub" + std::to_string(i / perDirectory));
        if (i % perDirectory == 0) fs::create_directories(sub);
        std::ofstream(sub / ("file" + std::to_string(i) + (i % 3 ? ".bin" : ".dat"))) << std::string(i % 97, 'x');
    }
}

// An argument vector that lives as long as the object.
struct Args {
    explicit Args(std::vector<std::string> words) : storage(std::move(words)) {
        for (std::string& w : storage) pointers.push_back(w.data());
        pointers.push_back(nullptr);
        count = static_cast<int>(storage.size());
    }
    std::vector<std::string> storage;
    std::vector<char*> pointers;
    int count = 0;
};

// The console editor's command, in this process; seconds.
double console(const std::vector<std::string>& words) {
    Args args(words);
    return seconds([&] {
        flayd::FlaydConsole editor(args.count, args.pointers.data());
        editor.Parse();
        if (!editor.Run()) std::fprintf(stderr, "console command failed\n");
    });
}

// The editor started on the command line until its window shows; seconds. The editor is left to
// `keep` when given (to go on measuring in it).
double gui(const std::vector<std::string>& words, std::unique_ptr<FlaydApp>* keep = nullptr) {
    std::vector<std::string> all = {"FlaydGUI"};
    all.insert(all.end(), words.begin(), words.end());
    static std::vector<std::unique_ptr<Args>> kept;
    kept.push_back(std::make_unique<Args>(all));
    Args& args = *kept.back();
    std::unique_ptr<FlaydApp> app;
    const double took = seconds([&] {
        app = std::make_unique<FlaydApp>(args.count, args.pointers.data());
        if (!app->initInstance()) std::fprintf(stderr, "editor start-up failed\n");
        QApplication::processEvents();
    });
    if (keep) {
        *keep = std::move(app);
    } else {
        delete app->GetMainDlg();
        app.reset();
    }
    return took;
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    kit_test::ScratchSettings settings;
    kit_test::ScratchDir work("flaydgui-bench");
    platform::ui::ScriptedMessageBoxes boxes;  // no box may wait for a user
    platform::ui::setMessageBoxService(&boxes);
    const fs::path root = work.makeDir("dvdroot");
    std::printf("making %d files ...\n", files);
    makeTree(root, files);
    const std::string rootArg = "-dr=" + root.string();

    // Starting with -new.
    const std::string newConsole = work.file("new-console.vxq"), newGui = work.file("new-gui.vxq");
    const double consoleNew = best([&] { return console({"-nologo", "-new", newConsole, rootArg}); });
    const double guiNew = best([&] { return gui({"-new", newGui, rootArg}); });
    std::printf("-new: console %.3f s, editor %.3f s\n", consoleNew, guiNew);

    // Opening the layout.
    const double consoleOpen = best([&] { return console({"-nologo", "-change", newConsole}); });
    const double guiOpen = best([&] { return gui({"-change", newConsole}); });
    std::printf("-change: console %.3f s, editor %.3f s\n", consoleOpen, guiOpen);

    // A change of User Align against the realignment alone.
    std::unique_ptr<FlaydApp> app;
    gui({"-change", newConsole}, &app);
    FlaydDlg* dlg = app->GetMainDlg();
    auto* page = dynamic_cast<GeneralTabbedPage*>(dlg->CurrentPage());
    DvdFileLayoutDescriptor* d = app->engine.GetDescriptor();
    std::uint32_t align = 0x20;
    const int changes = 20;
    const double alone = best([&] {
        return seconds([&] {
            for (int i = 0; i < changes; ++i) {
                align ^= 0x60;
                d->SetUserAlign(static_cast<int>(align));
                d->ApplyFileAlignment(false);
            }
        });
    });
    const double viaPage = best([&] {
        return seconds([&] {
            for (int i = 0; i < changes; ++i) {
                align ^= 0x60;
                page->userAlignEdit()->SetValue(align);
            }
        });
    });
    std::printf("User Align: ApplyFileAlignment %.3f ms, page change %.3f ms\n", alone * 1000 / changes,
                viaPage * 1000 / changes);
    delete dlg;
    app.reset();
    platform::ui::setMessageBoxService(nullptr);

    bench::PrintFigure("flaydgui_open_vs_console_change", guiOpen / consoleOpen, 1.3);
    bench::PrintFigure("flaydgui_new_vs_console_new", guiNew / consoleNew, 1.3);
    bench::PrintFigure("flaydgui_user_align_change_vs_apply_file_alignment", viaPage / alone, 2.0);
    return 0;
}
