#pragma once

#include <cstdint>

namespace sarivo {

struct PhysicalSize {
  std::uint32_t width;
  std::uint32_t height;
};

// Operations on the main window that the page may ask for. Implemented by the
// window host; absent in the headless runner.
class WindowOps {
 public:
  virtual ~WindowOps() = default;
  virtual PhysicalSize inner_size() = 0;
  virtual double scale_factor() = 0;
  virtual void set_size(double width, double height) = 0;      // logical
  virtual void set_min_size(double width, double height) = 0;  // logical
  virtual bool is_maximized() = 0;
  virtual void unmaximize() = 0;
  virtual void set_fullscreen(bool fullscreen) = 0;
};

}  // namespace sarivo
