// A bare Qt Widgets window: a main window of the given size showing one
// empty page, the floor the window's first paint is measured against.
//   bench_barewindow WIDTH HEIGHT
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStackedWidget>

#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    auto* pages = new QStackedWidget(&window);
    pages->addWidget(new QLabel("page", pages));
    window.setCentralWidget(pages);
    window.resize(argc > 2 ? std::atoi(argv[1]) : 800, argc > 2 ? std::atoi(argv[2]) : 600);
    window.show();
    return app.exec();
}
