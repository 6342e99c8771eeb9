#include "core/Log.h"

int main() {
    tarn::log("starting...");
    return 0;
}
