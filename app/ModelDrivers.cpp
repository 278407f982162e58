#include "ModelDrivers.h"

#include <cctype>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CardJob.h"
#include "DeviceWait.h"
#include "DocumentFormats.h"
#include "VendorOptions.h"

namespace {

// Driver names, descriptions and device IDs, one per model, made once.
struct DriverTexts {
    std::string name;
    std::string description;
    std::string deviceId;
};

const std::vector<DriverTexts>& driverTexts()
{
    static const std::vector<DriverTexts> texts = [] {
        std::vector<DriverTexts> made;
        for (const ModelRow& model : ModelRows()) {
            std::string name = std::string("kelvo_") + model.name;
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            made.push_back({name, std::string("Kelvo ") + model.name,
                            std::string("MFG:Kelvo;MDL:") + model.name + ";"});
        }
        return made;
    }();
    return texts;
}

std::vector<pappl_pr_driver_t>& drivers()
{
    static std::vector<pappl_pr_driver_t> list = [] {
        std::vector<pappl_pr_driver_t> made;
        for (const DriverTexts& texts : driverTexts())
            made.push_back(
                {texts.name.c_str(), texts.description.c_str(), texts.deviceId.c_str(), nullptr});
        return made;
    }();
    return list;
}

// The media name of a card of width x height dots at res dpi: the PWG
// self-describing name of the smallest size in hundredths of millimetres
// that the library turns back into exactly as many dots.
std::string cardMediaName(unsigned width, unsigned height, unsigned res)
{
    auto hundredths = [res](unsigned dots) { return (dots * 2540 + res - 1) / res; };
    char name[64];
    std::snprintf(name, sizeof name, "om_card_%u.%02ux%u.%02umm", hundredths(width) / 100,
                  hundredths(width) % 100, hundredths(height) / 100, hundredths(height) % 100);
    return name;
}

// The media name of the model's card at its page resolution. The library
// keeps the pointer in every printer of the model, so the name is made once
// and lives as long as the process.
const std::string& modelMediaName(const ModelRow& model)
{
    static std::mutex lock;
    static std::map<int, std::string> names;
    std::lock_guard<std::mutex> guard(lock);
    auto found = names.find(model.code);
    if (found == names.end()) {
        const unsigned dpi = model.pageAcross;
        const auto dots = [&model, dpi](int size) {
            return static_cast<unsigned>(size) * dpi / static_cast<unsigned>(model.dotsPer);
        };
        found = names
                    .emplace(model.code,
                             cardMediaName(dots(model.stdWidth), dots(model.stdHeight), dpi))
                    .first;
    }
    return found->second;
}

// The card of the model at its page resolution.
void fillMedia(pappl_pr_driver_data_t* data, const ModelRow& model)
{
    const std::string& name = modelMediaName(model);
    data->num_media = 1;
    data->media[0] = name.c_str();
    // Full bleed is the card's one layout. A bordered size with margins of
    // 0.01 mm is offered beside it only because CUPS names the default size
    // of an IPP Everywhere queue without its ".Borderless" suffix: with no
    // bordered size to match, the queue would fall back to Letter.
    data->borderless = true;
    data->left_right = 1;
    data->bottom_top = 1;
    data->num_source = 1;
    data->source[0] = "main";
    data->num_type = 1;
    data->type[0] = "stationery";

    pappl_media_col_t& media = data->media_default;
    media = {};
    pwg_media_t* pwg = pwgMediaForPWG(name.c_str());
    media.size_width = pwg->width;
    media.size_length = pwg->length;
    std::snprintf(media.size_name, sizeof media.size_name, "%s", name.c_str());
    std::snprintf(media.source, sizeof media.source, "main");
    std::snprintf(media.type, sizeof media.type, "stationery");
    data->media_ready[0] = media;
}

} // namespace

int DriverCount() { return static_cast<int>(drivers().size()); }

pappl_pr_driver_t* Drivers() { return drivers().data(); }

const ModelRow* DriverModel(const char* driverName)
{
    const std::vector<DriverTexts>& texts = driverTexts();
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].name == driverName)
            return &ModelRows()[i];
    }
    return nullptr;
}

namespace {

bool fillDriverData(pappl_system_t* system, const char* driverName, pappl_pr_driver_data_t* data,
                    ipp_t** attrs)
{
    const ModelRow* model = DriverModel(driverName);
    if (model == nullptr) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "No such driver \"%s\".", driverName);
        return false;
    }
    WatchDeviceWaits(system);
    data->rstartjob_cb = cardjob::StartJob;
    data->rstartpage_cb = cardjob::StartPage;
    data->rwriteline_cb = cardjob::WriteLine;
    data->rendpage_cb = cardjob::EndPage;
    data->rendjob_cb = cardjob::EndJob;
    // Photos reach the raster callbacks through the application's own
    // filters; a document nobody recognised ends here.
    data->format = kDriverFormat;
    data->printfile_cb = RefuseUnknownDocument;

    std::snprintf(data->make_and_model, sizeof data->make_and_model, "Kelvo %s", model->name);
    data->ppm = 1;
    data->kind = PAPPL_KIND_PHOTO;
    data->orient_default = IPP_ORIENT_PORTRAIT;
    data->quality_default = IPP_QUALITY_NORMAL;
    data->scaling_default = PAPPL_SCALING_AUTO;

    // The core takes 24-bit RGB and 8-bit grey pages, as the filter does. The
    // library makes sRGB pages of colour jobs and sGray pages of monochrome
    // ones (it forces no other type than 1-bit black), and hands PWG raster
    // documents over with their own header.
    data->raster_types = PAPPL_PWG_RASTER_TYPE_SRGB_8 | PAPPL_PWG_RASTER_TYPE_SGRAY_8;
    if (!model->colourResolutions.empty()) {
        // The library advertises colour (color-supported) only for a
        // printer with a colour speed.
        data->ppm_color = 1;
        data->color_supported =
            PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_COLOR | PAPPL_COLOR_MODE_MONOCHROME;
        data->color_default = PAPPL_COLOR_MODE_COLOR;
    } else {
        data->color_supported = PAPPL_COLOR_MODE_MONOCHROME;
        data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
    }
    data->sides_supported = PAPPL_SIDES_ONE_SIDED;
    data->sides_default = PAPPL_SIDES_ONE_SIDED;
    if (model->twoSided) {
        data->duplex = PAPPL_DUPLEX_NORMAL;
        data->sides_supported |= PAPPL_SIDES_TWO_SIDED_LONG_EDGE;
    }
    data->num_resolution = 1;
    // The resolution of the model's PPD: its pages across and along the card.
    const int dpi = static_cast<int>(model->pageAcross);
    data->x_resolution[0] = data->y_resolution[0] = dpi;
    data->x_default = data->y_default = dpi;
    fillMedia(data, *model);

    *attrs = ippNew();
    AddVendorOptions(*model, data, *attrs);
    return true;
}

} // namespace

bool FillDriverData(pappl_system_t* system, const char* driverName, const char*, const char*,
                    pappl_pr_driver_data_t* data, ipp_t** attrs, void*)
{
    // Nothing thrown may cross the library's callback: the printer is not made.
    try {
        return fillDriverData(system, driverName, data, attrs);
    } catch (const std::exception& e) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Driver \"%s\" failed: %s", driverName, e.what());
    }
    return false;
}
