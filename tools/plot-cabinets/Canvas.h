#pragma once
// A small RGBA drawing surface for plots: anti-aliased lines, rectangles and TrueType text,
// saved as PNG.
#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    uint8_t r, g, b;
};

class Canvas {
  public:
    Canvas(int width, int height, Rgb background);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }

    void fillRect(double x0, double y0, double x1, double y1, Rgb c, double alpha = 1.0);
    // Segment of the given width with round caps; `dash` > 0 draws dashes of that length.
    void line(double x0, double y0, double x1, double y1, Rgb c, double width, double alpha = 1.0);
    void polyline(const std::vector<double>& xs, const std::vector<double>& ys, Rgb c, double width,
                  double dash = 0.0);

    // Loads a TrueType font; text calls draw nothing until one is loaded.
    bool loadFont(const std::string& path);
    // Draws text with its baseline at y; align 0 = left, 0.5 = centre, 1 = right. Returns its width.
    double text(double x, double y, const std::string& s, double size, Rgb c, double align = 0.0,
                bool vertical = false);
    double textWidth(const std::string& s, double size) const;

    bool savePng(const std::string& path) const;

  private:
    void blend(int x, int y, Rgb c, double alpha);
    int width_, height_;
    std::vector<uint8_t> pixels_;
    std::vector<unsigned char> fontData_;
    struct FontState;
    FontState* font_ = nullptr;
};
