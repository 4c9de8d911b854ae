// The program. TUXIA_SITE_HOST_VALUE is the host of the site this build talks to.
#include <QApplication>

#include "app/desktop_identity.h"
#include "app/program.h"
#include "app/startup.h"
#include "net/site.h"

int main(int argc, char** argv) {
  tuxia::SkinStartupThread skinStartup;
  tuxia::SetSiteHost(TUXIA_SITE_HOST_VALUE);
  // The program reads no arguments, and Qt must not read its own from them either: it sees only
  // the program's name.
  static char fallbackName[] = "tuxia";
  int qtArgc = 1;
  char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
  tuxia::ExplainMissingDisplay(qtArgv[0]);
  QApplication app(qtArgc, qtArgv);
  tuxia::DisplayOpened();
  tuxia::SetDesktopIdentity();
  tuxia::PrepareProcess();
  return tuxia::RunProgram(skinStartup.Steps(), tuxia::SiteAddress("/"),
                           skinStartup.Handlers(tuxia::ProgramHandlers()));
}
