// tuxia-demo-site [--materials N] [port]: the demo material site on 127.0.0.1 (port 8710 when
// none is given; 0 picks a free one). Prints "listening on http://127.0.0.1:<port>/" once it
// accepts connections, and serves until it is stopped. --materials (or TUXIA_DEMO_MATERIALS)
// serves N materials for every keyword and category instead of a few pages, made on request.
#include <httplib.h>

#include <QGuiApplication>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue.h"
#include "images.h"
#include "pages.h"

namespace {

using demo::Category;

long IdOf(const std::string& text) {
  long id = 0;
  std::from_chars(text.data(), text.data() + text.size(), id);
  return id;
}

std::string HostOf(const httplib::Request& request, int port) {
  const std::string host = request.get_header_value("Host");
  return host.empty() ? "127.0.0.1:" + std::to_string(port) : host;
}

void Send(httplib::Response& response, const demo::Page& page) {
  response.status = page.status;
  response.set_content(page.body, page.contentType.c_str());
}

void AddRoutes(httplib::Server& server, const int& port) {
  auto listing = [&port](Category category, int tokenGroup, int pageGroup) {
    return [&port, category, tokenGroup, pageGroup](const httplib::Request& request,
                                                    httplib::Response& response) {
      const std::string page = pageGroup == 0 ? "1" : std::string(request.matches[pageGroup]);
      Send(response, demo::ListingPage(category, HostOf(request, port),
                                       request.matches[tokenGroup].str(), page));
    };
  };
  auto material = [&port](Category category, bool mobile) {
    return [&port, category, mobile](const httplib::Request& request, httplib::Response& response) {
      const long id = IdOf(request.matches[1]);
      const std::string host = HostOf(request, port);
      Send(response,
           mobile ? demo::MobilePage(category, host, id) : demo::MaterialPage(category, host, id));
    };
  };

  server.Get("/", [&port](const httplib::Request& request, httplib::Response& response) {
    Send(response, demo::HomePage(HostOf(request, port)));
  });
  server.Get("/index.php", [](const httplib::Request& request, httplib::Response& response) {
    if (request.get_param_value("m") != "search" || request.get_param_value("a") != "pinYin") {
      response.status = 404;
      return;
    }
    Send(response, demo::SearchAnswer(request.get_param_value("keyword")));
  });
  server.Get(R"(/image/([^/]*)\.html)", listing(Category::Element, 1, 0));
  server.Get(R"(/tuku/([^/]*)\.html)", listing(Category::Background, 1, 0));
  server.Get(R"(/yishuzi/([^/]*)\.html)", listing(Category::WordArt, 1, 0));
  server.Get(R"(/sucai/0-default-0-0-([^/]*)-0-([^/]*))", listing(Category::Element, 1, 2));
  server.Get(R"(/beijing/([^/]*)-0-default-0-8-0-0-0-0-([^/]*)/)",
             listing(Category::Background, 1, 2));
  server.Get(R"(/sucai/(\d+)\.html)", material(Category::Element, false));
  server.Get(R"(/banner/(\d+)\.html)", material(Category::Background, false));
  server.Get(R"(/wordart/(\d+)\.html)", material(Category::WordArt, false));
  server.Get(R"(/m/sucai/(\d+)\.html)", material(Category::Element, true));
  server.Get(R"(/m/banner/(\d+)\.html)", material(Category::Background, true));
  server.Get(R"(/m/wordart/(\d+)\.html)", material(Category::WordArt, true));
  server.Get(R"(/ycbeijing/(\d+)\.html)",
             [&port](const httplib::Request& request, httplib::Response& response) {
               Send(response, demo::FallbackPage(HostOf(request, port), IdOf(request.matches[1])));
             });
  // Pictures, also with the image service's processing suffix (/quality/90/...).
  server.Get(R"(/img/(\w+)/([\w.]+?)(/.*)?)", [](const httplib::Request& request,
                                                 httplib::Response& response) {
    const auto file = demo::PictureFile(request.matches[1].str(), request.matches[2].str());
    if (!file) {
      response.status = 404;
      return;
    }
    const bool png = request.matches[2].str().ends_with(".png");
    response.set_content(*file, png ? "image/png" : "image/jpeg");
  });
}

constexpr const char* kUsage =
    "usage: tuxia-demo-site [--materials N] [port]\n"
    "  port            where on 127.0.0.1 to listen (8710; 0 picks a free one)\n"
    "  --materials N   serve N materials (1 to 10000000) for every keyword and category, 40 a\n"
    "                  page, made when asked for and never kept, with small pictures;\n"
    "                  TUXIA_DEMO_MATERIALS=N does the same\n";

// A whole decimal number within [low, high], or -1.
long NumberIn(std::string_view text, long low, long high) {
  long number = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  const bool whole = error == std::errc() && end == text.data() + text.size() && !text.empty();
  return whole && number >= low && number <= high ? number : -1;
}

struct Settings {
  int port = 8710;
  long materials = 0;
};

// The settings of the command line and the environment, or none (after the usage) when they
// cannot be read.
std::optional<Settings> SettingsOf(int argc, char** argv) {
  Settings settings;
  if (const char* materials = std::getenv("TUXIA_DEMO_MATERIALS"); materials && *materials) {
    settings.materials = NumberIn(materials, 1, 10'000'000);
  }
  bool portGiven = false;
  for (int i = 1; i < argc && settings.materials >= 0 && settings.port >= 0; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--materials") {
      settings.materials = i + 1 < argc ? NumberIn(argv[++i], 1, 10'000'000) : -1;
    } else if (argument.starts_with("--materials=")) {
      settings.materials = NumberIn(argument.substr(12), 1, 10'000'000);
    } else {
      settings.port = portGiven ? -1 : static_cast<int>(NumberIn(argument, 0, 65535));
      portGiven = true;
    }
  }
  if (settings.materials < 0 || settings.port < 0) {
    std::fputs(kUsage, stderr);
    return std::nullopt;
  }
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Settings> settings = SettingsOf(argc, argv);
  if (!settings) return 2;
  int port = settings->port;
  demo::SetLargeCatalogue(settings->materials);
  // Pictures are drawn with Qt, fonts included; no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication application(qtArgc, argv);

  httplib::Server server;
  // As web servers do: an answer's last piece goes out at once, rather than after the client's
  // delayed acknowledgement of the piece before it, which costs a request on a kept-alive
  // connection up to 40 ms.
  server.set_tcp_nodelay(true);
  AddRoutes(server, port);
  // An HTTP/1.0 request ends its connection, and httplib closes it: the answer says so instead
  // of promising a keep-alive. httplib writes "Connection: close" and leaves its Keep-Alive line
  // out only for a request that asked to close; its request object is its own non-const local.
  server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
    if (request.version == "HTTP/1.0" && request.get_header_value("Connection") != "Keep-Alive") {
      const_cast<httplib::Request&>(request).set_header("Connection", "close");
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  const bool bound = port == 0 ? (port = server.bind_to_any_port("127.0.0.1")) > 0
                               : server.bind_to_port("127.0.0.1", port);
  if (!bound) {
    std::fprintf(stderr, "tuxia-demo-site: cannot listen on 127.0.0.1:%d\n", settings->port);
    return 1;
  }
  std::printf("listening on http://127.0.0.1:%d/\n", port);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
