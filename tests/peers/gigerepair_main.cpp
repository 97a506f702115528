// gigerepair: runs the camera address repair of this program in the network
// namespace it is started in, and prints "result N" per pass. Tests start it
// with "ip netns exec" inside namespaces they made; never run it on a host's
// real interfaces, since the repair broadcasts on every interface it finds.
//
//   gigerepair --netns NS [--passes N]

#include "gigecamera.h"
#include "vision/cameraip.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    int passes = 1;
    std::string netns;
    bool ok = argc % 2 == 1;
    for (int i = 1; ok && i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--passes") == 0)
            passes = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--netns") == 0)
            netns = argv[i + 1];
        else
            ok = false;
    }
    if (!ok || passes < 1) {
        std::fprintf(stderr, "usage: gigerepair --netns NS [--passes N]\n");
        return 2;
    }
    if (!InNamedNetworkNamespace(netns)) {
        std::fprintf(stderr, "gigerepair: runs only inside the network namespace given with --netns\n");
        return 3;
    }
    for (int i = 0; i < passes; ++i) {
        std::printf("result %d\n", RepairAllCameraIP());
        std::fflush(stdout);
    }
    return 0;
}
