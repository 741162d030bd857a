// quillon-render: windows drawn for review (tools/render/Render.h).
#include <cstring>
#include <iostream>

#include "cadastral/store/MessageText.h"
#include "tools/render/Render.h"
#include "tools/support/Options.h"

void RegisterSurveyEntries();
void RegisterFormEntries();

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        cli::PrintVersion("quillon-render");
        return 0;
    }
    cadastral::ResourceModule();  // the cadastral module's resources, by its name
    RegisterSurveyEntries();      // Bramwick.dll and the survey explorer's panes
    RegisterFormEntries();        // form dialogs of input files
    return render::Run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
