// quillon-render: windows drawn for review (tools/render/Render.h).
#include <iostream>

#include "cadastral/store/MessageText.h"
#include "tools/render/Render.h"

int main(int argc, char** argv) {
    cadastral::ResourceModule();  // the cadastral module's resources, by its name
    return render::Run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
