// gigerepair: runs the camera address repair of this program in the network
// namespace it is started in, and prints "result N" per pass. Tests start it
// with "ip netns exec" inside namespaces they made; never run it on a host's
// real interfaces, since the repair broadcasts on every interface it finds.
//
//   gigerepair [--passes N]

#include "vision/cameraip.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    int passes = 1;
    if (argc == 3 && std::strcmp(argv[1], "--passes") == 0)
        passes = std::atoi(argv[2]);
    else if (argc != 1) {
        std::fprintf(stderr, "usage: gigerepair [--passes N]\n");
        return 2;
    }
    for (int i = 0; i < passes; ++i) {
        std::printf("result %d\n", RepairAllCameraIP());
        std::fflush(stdout);
    }
    return 0;
}
