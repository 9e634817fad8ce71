// The bundled sample (photo and three-level depth map) loaded into a
// document as photo intake loads it, for the benchmarks that start from it.
#pragma once

struct AppData;

// Loads the sample into doc: the working image, "org.jpg" in the current
// documents folder, and the sample's depth map at the document's depth-map
// size. False when a file of the sample cannot be read.
bool loadSampleDocument(AppData& doc);
