// templatedriver: adds templates to detection 1 of camera 1 in the working
// folder DIR through the set-up panel's template library, again and again,
// each a 1024 x 1024 gray picture of one value (1..250, a new one each time),
// until it is killed. The library holds two slots, so every new template
// replaces "cammer11/template1.bmp". Prints "ready" once the first is in.
//
//   templatedriver DIR

#include "base/globals.h"
#include "setup/templatelibrary.h"
#include "store/wizardpara.h"
#include "vision/viewbuffers.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2 || !QDir::setCurrent(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "usage: templatedriver DIR\n");
        return 2;
    }
    gImageW = gImageH = 1024;
    gisColor = false;
    gImageLen = gColorLen = gImageW * gImageH;
    gTempNum = 2;
    gDNum = 1;
    gpWPara = new WizardPara;
    ViewBuffers view;
    if (!view.AllocateEngineBuffers() || !view.TemplateForWrite(0, 0)) {
        std::fprintf(stderr, "templatedriver: no buffers\n");
        return 1;
    }
    view.templateValid[0][0] = 1;
    view.validTemplates[0] = 1;
    std::vector<unsigned char> frame(static_cast<size_t>(gColorLen));
    for (int g = 0;; ++g) {
        std::fill(frame.begin(), frame.end(), static_cast<unsigned char>(1 + g % 250));
        if (TemplateLibrary::Add(view, 0, frame.data()) != 1) {
            std::fprintf(stderr, "templatedriver: the template was not added\n");
            return 1;
        }
        if (g == 0) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}
