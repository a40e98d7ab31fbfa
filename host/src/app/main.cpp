#include <iostream>

#include "app/app.h"

int main(int argc, char** argv) {
  sarivo::AppOptions options;
  if (auto parsed = sarivo::parse_app_options({argv + 1, argv + argc}, options); !parsed) {
    std::cerr << "gagal menjalankan Sarivo POS Desktop: " << parsed.error() << std::endl;
    return 1;
  }
  return sarivo::run_app(argc, argv, std::move(options));
}
