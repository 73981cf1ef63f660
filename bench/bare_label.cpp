// Baseline of the first paint: a bare window of the console's size with one
// label, in a Qt Widgets program that links nothing else.
//   fretlox-bench-label
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(682, 552);
    new QLabel("Fretlox", &window);
    window.show();
    return app.exec();
}
