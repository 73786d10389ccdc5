// A program that builds the About window's version line from its own file and prints it, so
// that a test can see what a stamped (or unstamped) program file shows.
#include "about/AboutUnit.h"

#include <QApplication>
#include <QLabel>

#include <cstdio>

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    const TfrmAbout about;
    std::fputs(about.lbVersion->text().toUtf8().constData(), stdout);
    return 0;
}
