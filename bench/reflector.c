/* Baseline of the report-to-frames latency and of the processor time per
 * report: a C program that waits in poll() on the line as the console does
 * and answers each byte it reads with ANSWER bytes (16 unless given; 0
 * answers nothing).
 *   fretlox-bench-reflector DEVICE [ANSWER] */
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char* argv[]) {
    if (argc < 2) return 2;
    const int fd = open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0) return 1;
    const int size = argc > 2 ? atoi(argv[2]) : 16;
    if (size < 0 || size > 16) return 2;
    struct termios raw;
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    uint8_t byte, answer[16] = {0};
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, -1) <= 0) continue;
        if (read(fd, &byte, 1) != 1) return 0;
        if (size > 0 && write(fd, answer, (size_t)size) != size) return 0;
    }
}
