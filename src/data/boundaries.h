#pragma once
// Municipal boundaries: the simplified ones the program ships (one shapefile
// per state in Malhas/) and the ones a user has, the IBGE municipal mesh as a
// shapefile or as GeoJSON. Longitude and latitude in degrees (WGS 84 or
// SIRGAS 2000, which agree at map scale).
#include <filesystem>
#include <string>
#include <vector>

namespace demovia {

namespace fs = std::filesystem;

struct GeoPoint {
    double lon = 0, lat = 0;
};
using GeoRing = std::vector<GeoPoint>;

struct MunicipalShape {
    std::string code; // as the file writes it: 7, 6 or 4 digits
    std::string name; // UTF-8; empty when the file has none
    std::vector<GeoRing> rings; // outer rings and holes alike, filled even-odd
};

struct Boundaries {
    std::vector<MunicipalShape> shapes;
};

// A shapefile (.shp, its .shx and .dbf beside it) or a GeoJSON file (.json,
// .geojson) of polygons carrying the IBGE code. The code is taken from the
// IBGE mesh's fields (CD_MUN, CD_GEOCMU, ...; in GeoJSON also "id"); the
// name from NM_MUN, NM_MUNICIP, "name", ... Throws Error naming the file and
// what it lacks.
Boundaries readBoundaries(const fs::path& file);

// The shipped boundaries of state uf (two digits), Malhas/mun_UF.shp in the
// application folder.
fs::path shippedBoundariesFile(const fs::path& appDir, const std::string& uf);

} // namespace demovia
