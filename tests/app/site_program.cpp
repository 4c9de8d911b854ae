// The program as src/app/main.cpp builds it, for the site at the host of its one argument
// ("127.0.0.1:<port>"), so that a test can start it against a site of its own.
#include <QApplication>

#include "app/desktop_identity.h"
#include "app/program.h"
#include "app/startup.h"
#include "net/site.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tuxia::SetSiteHost(argv[1]);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  tuxia::SetDesktopIdentity();
  tuxia::PrepareProcess();
  return tuxia::RunProgram(tuxia::ProgramSteps(), tuxia::SiteAddress("/"),
                           tuxia::ProgramHandlers());
}
