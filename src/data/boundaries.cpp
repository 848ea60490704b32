/*
 * Reads municipal boundary meshes, from a shapefile with its .dbf or from a GeoJSON
 * FeatureCollection, into Boundaries: one MunicipalShape per record, holding a code, a name and
 * polygon rings. readBoundaries chooses the reader by the lowercased extension. Both readers find
 * the code through a list of known field names, falling back to values shaped like a code, and
 * take the name from a second list. Rings with fewer than three points are dropped, and outer
 * rings and holes are stored alike.
 */
#include "data/boundaries.h"

#include "data/encoding.h"
#include "data/error.h"
#include "data/text_util.h"

#include <nlohmann/json.hpp>
#include <shapefil.h>

#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

namespace demovia {

namespace {

// Field names of the code and of the name in the meshes IBGE has published
// (2022: CD_MUN/NM_MUN; 2010: CD_GEOCMU/NM_MUNICIP) and in common copies.
constexpr std::array kCodeFields{"CD_MUN", "CD_GEOCMU", "CD_GEOCODM", "CD_GEOCODI", "GEOCODIGO", "CODIGO_IBG",
                                 "COD_IBGE", "CODIGO_IBGE", "COD_MUN", "CD_MUNIC", "ID", "CODIGO"};
constexpr std::array kNameFields{"NM_MUN", "NM_MUNICIP", "NOME_MUNIC", "NM_MUNIC", "NOME", "NAME", "MUNICIPIO"};

bool allDigits(const std::string& s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool codeLike(const std::string& s)
{
    // "3550308" (7 digits) and "355030" (6) qualify; "35503" (5) or anything with a letter does
    // not.
    return allDigits(s) && (s.size() == 4 || s.size() == 6 || s.size() == 7);
}

// Shapefile names are kept as UTF-8 when valid; otherwise they are read as CP1252 and converted.
std::string text(std::string_view raw)
{
    return isValidUtf8(raw) ? std::string(raw) : cp1252ToUtf8(raw);
}

// ---- shapefile ------------------------------------------------------------------------

struct ShpCloser {
    // The deleters close both handles on every exit, throws included.
    void operator()(SHPInfo* h) const { SHPClose(h); }
};
struct DbfCloser {
    void operator()(DBFInfo* h) const { DBFClose(h); }
};

// List order decides: the first name present wins, so CD_MUN is preferred over ID when both exist.
int fieldNamed(DBFHandle dbf, const auto& names)
{
    for (const char* n : names) {
        const int i = DBFGetFieldIndex(dbf, n); // shapelib compares without case
        if (i >= 0)
            return i;
    }
    return -1;
}

Boundaries readShapefile(const fs::path& file)
{
    const std::string shown = file.string();
    std::unique_ptr<SHPInfo, ShpCloser> shp(SHPOpen(shown.c_str(), "rb"));
    if (!shp)
        throw Error("Não foi possível abrir a malha " + shown + ".");
    fs::path dbfPath = file;
    dbfPath.replace_extension(".dbf");
    std::unique_ptr<DBFInfo, DbfCloser> dbf(DBFOpen(dbfPath.string().c_str(), "rb"));
    if (!dbf)
        throw Error("A malha " + shown + " não tem a tabela de atributos (.dbf).");
    int count = 0, type = 0;
    SHPGetInfo(shp.get(), &count, &type, nullptr, nullptr);
    // Only the polygon types (plain, Z, M) are accepted; point and line meshes throw.
    if (type != SHPT_POLYGON && type != SHPT_POLYGONZ && type != SHPT_POLYGONM)
        throw Error("A malha " + shown + " não é de polígonos.");
    // Shapes and attribute rows are paired by index, so their counts must match.
    if (DBFGetRecordCount(dbf.get()) != count)
        throw Error("A malha " + shown + " tem " + std::to_string(count) + " formas e " +
                    std::to_string(DBFGetRecordCount(dbf.get())) + " linhas de atributos.");

    int codeField = fieldNamed(dbf.get(), kCodeFields);
    // The fallback looks only at the first record; the first field whose value is code-shaped is
    // then used for every record. With no records it is skipped and the throw below follows.
    if (codeField < 0 && count > 0) {
        // A mesh with other field names: the first field holding a code.
        for (int f = 0; f < DBFGetFieldCount(dbf.get()) && codeField < 0; ++f)
            if (codeLike(trim(DBFReadStringAttribute(dbf.get(), 0, f))))
                codeField = f;
    }
    if (codeField < 0)
        throw Error("A malha " + shown + " não tem um campo com o código IBGE dos municípios (CD_MUN).");
    // Optional: -1 leaves every name empty.
    const int nameField = fieldNamed(dbf.get(), kNameFields);

    Boundaries b;
    b.shapes.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Deleted records are skipped, so shapes can be fewer than count and their order no longer
        // follows record numbers.
        if (DBFIsRecordDeleted(dbf.get(), i))
            continue;
        MunicipalShape s;
        const char* code = DBFReadStringAttribute(dbf.get(), i, codeField);
        s.code = trim(code ? code : "");
        if (nameField >= 0) {
            const char* name = DBFReadStringAttribute(dbf.get(), i, nameField);
            s.name = text(trim(name ? name : ""));
        }
        SHPObject* o = SHPReadObject(shp.get(), i);
        if (!o)
            throw Error("A malha " + shown + " está danificada na forma " + std::to_string(i + 1) + ".");
        for (int p = 0; p < o->nParts; ++p) {
            const int from = o->panPartStart[p];
            // A part runs to the next part's start, the last one to nVertices: starts {0, 5} with
            // 9 vertices give rings 0–4 and 5–8.
            const int to = p + 1 < o->nParts ? o->panPartStart[p + 1] : o->nVertices;
            GeoRing ring;
            ring.reserve(static_cast<std::size_t>(to - from));
            for (int v = from; v < to; ++v)
                ring.push_back({o->padfX[v], o->padfY[v]});
            if (ring.size() >= 3)
                s.rings.push_back(std::move(ring));
        }
        SHPDestroyObject(o);
        b.shapes.push_back(std::move(s));
    }
    return b;
}

// ---- GeoJSON --------------------------------------------------------------------------

std::optional<std::string> scalarText(const nlohmann::json& v)
{
    // Strings are trimmed and integers turned to decimal text; floats and other values give
    // nothing, so 3550308.0 is not taken as a code.
    if (v.is_string())
        return trim(v.get<std::string>());
    if (v.is_number_integer())
        return std::to_string(v.get<long long>());
    return std::nullopt;
}

std::optional<std::string> property(const nlohmann::json& props, const auto& names, bool wantCode)
{
    if (!props.is_object())
        return std::nullopt;
    // Names form the outer loop so list order sets priority; keys compare without case, and a
    // non-code value under a code name is passed over.
    for (const char* n : names)
        for (auto it = props.begin(); it != props.end(); ++it)
            if (equalsNoCase(it.key(), n))
                if (auto t = scalarText(it.value()); t && (!wantCode || codeLike(*t)))
                    return t;
    return std::nullopt;
}

void addRings(const nlohmann::json& polygon, MunicipalShape& s)
{
    for (const auto& ring : polygon) {
        GeoRing r;
        r.reserve(ring.size());
        for (const auto& pt : ring)
            if (pt.is_array() && pt.size() >= 2)
                r.push_back({pt[0].get<double>(), pt[1].get<double>()});
        if (r.size() >= 3)
            s.rings.push_back(std::move(r));
    }
}

Boundaries readGeoJson(const fs::path& file)
{
    const std::string shown = file.string();
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw Error("Não foi possível abrir a malha " + shown + ".");
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw Error("A malha " + shown + " não é um GeoJSON válido: " + e.what());
    }
    if (!doc.is_object() || !doc.contains("features") || !doc["features"].is_array())
        throw Error("A malha " + shown + " não é uma coleção de feições GeoJSON (FeatureCollection).");

    Boundaries b;
    std::size_t n = 0;
    for (const auto& f : doc["features"]) {
        ++n;
        // Missing properties become null, which property rejects, so the code must then come from
        // id.
        const auto& props = f.contains("properties") ? f["properties"] : nlohmann::json();
        std::optional<std::string> code = property(props, kCodeFields, true);
        if (!code && f.contains("id"))
            if (auto t = scalarText(f["id"]); t && codeLike(*t))
                code = t;
        if (!code)
            throw Error("A feição " + std::to_string(n) + " da malha " + shown +
                        " não tem o código IBGE do município (propriedade id ou CD_MUN).");
        MunicipalShape s;
        s.code = *code;
        s.name = property(props, kNameFields, false).value_or("");
        // The code check comes first: a feature without geometry still needs a code, but is then
        // left out of the result.
        if (!f.contains("geometry") || !f["geometry"].is_object())
            continue;
        const auto& g = f["geometry"];
        const std::string type = g.value("type", "");
        if (!g.contains("coordinates"))
            continue;
        // Any other geometry type with coordinates throws, including one with no type at all
        // (reported as "").
        if (type == "Polygon")
            addRings(g["coordinates"], s);
        else if (type == "MultiPolygon")
            for (const auto& poly : g["coordinates"])
                addRings(poly, s);
        else
            throw Error("A feição " + std::to_string(n) + " da malha " + shown + " não é um polígono (" + type +
                        ").");
        // A shape whose rings were all too short is still added, with no rings.
        b.shapes.push_back(std::move(s));
    }
    return b;
}

} // namespace

Boundaries readBoundaries(const fs::path& file)
{
    // Checked first so a missing path gets its own message before the extension is judged.
    if (!fs::exists(file))
        throw Error("A malha " + file.string() + " não existe.");
    const std::string ext = lowerAscii(file.extension().string());
    if (ext == ".shp")
        return readShapefile(file);
    if (ext == ".json" || ext == ".geojson")
        return readGeoJson(file);
    throw Error("A malha deve ser um shapefile (.shp) ou um GeoJSON (.json, .geojson): " + file.string());
}

fs::path shippedBoundariesFile(const fs::path& appDir, const std::string& uf)
{
    // The uf text is used as given, e.g. "SP" gives Malhas/mun_SP.shp.
    return appDir / "Malhas" / ("mun_" + uf + ".shp");
}

} // namespace demovia
