// vellumbrook-ticks: the entry point of the program for vendors' tick files.
#include "platform/platform.hpp"
#include "ticks_app/driver.hpp"

int main(int argc, char** argv) {
    vellumbrook::platform::useBinaryStandardStreams();
    return vellumbrook::ticks::runTicksProgram(argc, argv, stdout, stderr);
}
