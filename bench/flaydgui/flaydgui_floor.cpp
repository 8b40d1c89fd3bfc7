// The floor of a Qt Widgets program of the kit's build: an application that shows an empty dialog
// and waits. flaydgui_bench times its window against the editor's.
#include <QApplication>
#include <QDialog>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("flaydgui floor"));
    dialog.resize(400, 300);
    dialog.show();
    return app.exec();
}
