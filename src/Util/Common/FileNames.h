#pragma once

#include <string>
#include <vector>

// Names of the files that make up a stored measurement, and the measurement file format version.
static const std::string MEASUREMENT_EXTENSION = "dwco";
static const std::string MEASUREMENT_INDEX_EXTENSION = "dwco.index";
static const std::string PREVIEW_EXTENSION = "dwco.preview";
static const std::string PREVIEW_INDEX_EXTENSION = "dwco.preview.index";
static const std::string EXTENSION_2 = "dwcm";
static const std::string EXTENSION_3 = "dwpo";
static const std::string EXTENSION_4 = "dwpm";
static const std::string FILE_FORMAT_VERSION = "0.1.0";
static const std::string USER_PATH = "/media/sd1/user/";
static const std::vector<std::string> MEASUREMENT_EXTENSIONS = {
    MEASUREMENT_EXTENSION, MEASUREMENT_INDEX_EXTENSION, PREVIEW_EXTENSION,
    PREVIEW_INDEX_EXTENSION};
