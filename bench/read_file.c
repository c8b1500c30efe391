/* The least a program that reads a map file can do: start, read the file
   whole, count its lines, print the count and end. kvmap's start-up is
   measured against it. */
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    if (f == NULL) {
        return 1;
    }
    static char buffer[1 << 16];
    unsigned long lines = 0;
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        for (size_t i = 0; i < n; ++i) {
            lines += buffer[i] == '\n';
        }
    }
    fclose(f);
    printf("%lu\n", lines);
    return 0;
}
