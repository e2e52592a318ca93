/*
 * Starts the program by handing control to vr::run, then exits with status zero.
 */
#include "app/run.hpp"

int main() {
    vr::run();
    return 0;
}
