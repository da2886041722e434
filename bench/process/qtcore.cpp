// A program that links Qt Core, as kerbwright-cli does for its settings, and
// does nothing: the share of every command's time that loading it takes.
#include <QString>

int main(int argc, char**) { return QString::number(argc).isEmpty() ? 1 : 0; }
