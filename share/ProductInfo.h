// Where the product and its maker are found: the product's page (what
// "rate" opens) and the maker's applications listed under "more apps".
#pragma once

namespace product {

inline constexpr char kProductPageUrl[] = "https://nimbalight.org/";

struct MakerApp {
    const char* name; // a product name, shown as it is
    const char* url;
};

inline constexpr MakerApp kMakerApps[] = {
    {"Nimbalight", kProductPageUrl},
};

} // namespace product
