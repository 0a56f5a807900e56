// Writes the board's status pictures as PNG files into the folder given.
#include "widgets/Pictures.h"

#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: make_pictures DIR\n";
        return 2;
    }
    return ui::writeStatusPictures(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
