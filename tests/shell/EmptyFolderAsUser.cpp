// Empties a folder with EmptyFolder as an unprivileged user: started by root
// it first becomes "nobody", since root may delete anything and so hides
// what a user's permissions do. Exit code 0 when every file went.

#include "shell/ExpertApplication.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        return 3;
    return zemlar::EmptyFolder(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
