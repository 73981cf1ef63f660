// Baseline of the start-up: the least a Qt Widgets program does to put the
// console's seven start-up frames on a serial line. It links Qt Widgets and
// Qt SerialPort and nothing else, as the console would at best.
//   fretlox-bench-frames DEVICE
#include <QApplication>
#include <QSerialPort>

int main(int argc, char* argv[]) {
    if (argc < 2) return 2;
    QApplication app(argc, argv);
    QSerialPort port(QString::fromLocal8Bit(argv[1]));
    port.setBaudRate(QSerialPort::Baud9600);
    if (!port.open(QIODevice::ReadWrite)) return 1;
    const char frame[8] = {31, 5, 1, 1, 1, 1, 1, 0};
    for (int i = 0; i < 7; ++i) {
        port.write(frame, sizeof frame);
        port.flush();
    }
    return app.exec();
}
