// Tag descriptions: the built-in TIFF and EXIF tables, each handle's sorted table of known tags, look-up by
// number and by name, merging of codec and application rows and anonymous rows for unknown tags.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "handle.h"

namespace {

// Describes tags to a TIFF handle: static rows are copied or merged as pointers into a per-handle
// array kept in ascending tag and descending type, which the look-ups search and the anonymous
// rows extend. The array owns only those anonymous rows, so static and caller rows must outlive
// it. Each row here gives tag, read count, write count, type, field bit, change flag, pass-count
// flag and name. Neither row order nor the order of types within a tag matters here, because
// SortedTable sorts pointers to the rows: 258 lists SHORT before LONG, and 50780 stands before
// 50719.
const TIFFFieldInfo tiff_fields[] = {
    {254, 1, 1, TIFF_LONG, 5, 1, 0, const_cast<char *>("SubfileType")},
    {254, 1, 1, TIFF_SHORT, 5, 1, 0, const_cast<char *>("SubfileType")},
    {255, 1, 1, TIFF_SHORT, 5, 1, 0, const_cast<char *>("OldSubfileType")},
    {256, 1, 1, TIFF_LONG, 1, 0, 0, const_cast<char *>("ImageWidth")},
    {256, 1, 1, TIFF_SHORT, 1, 0, 0, const_cast<char *>("ImageWidth")},
    {257, 1, 1, TIFF_LONG, 1, 1, 0, const_cast<char *>("ImageLength")},
    {257, 1, 1, TIFF_SHORT, 1, 1, 0, const_cast<char *>("ImageLength")},
    {258, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SHORT, 6, 0, 0, const_cast<char *>("BitsPerSample")},
    {258, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_LONG, 6, 0, 0, const_cast<char *>("BitsPerSample")},
    {259, TIFF_VARIABLE, 1, TIFF_SHORT, 7, 0, 0, const_cast<char *>("Compression")},
    {259, TIFF_VARIABLE, 1, TIFF_LONG, 7, 0, 0, const_cast<char *>("Compression")},
    {262, 1, 1, TIFF_SHORT, 8, 0, 0, const_cast<char *>("PhotometricInterpretation")},
    {262, 1, 1, TIFF_LONG, 8, 0, 0, const_cast<char *>("PhotometricInterpretation")},
    {263, 1, 1, TIFF_SHORT, 9, 1, 0, const_cast<char *>("Threshholding")},
    {264, 1, 1, TIFF_SHORT, 0, 1, 0, const_cast<char *>("CellWidth")},
    {265, 1, 1, TIFF_SHORT, 0, 1, 0, const_cast<char *>("CellLength")},
    {266, 1, 1, TIFF_SHORT, 10, 0, 0, const_cast<char *>("FillOrder")},
    {269, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, 65, 1, 0, const_cast<char *>("DocumentName")},
    {270, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, 65, 1, 0, const_cast<char *>("ImageDescription")},
    {271, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, 65, 1, 0, const_cast<char *>("Make")},
    {272, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, 65, 1, 0, const_cast<char *>("Model")},
    {273, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_LONG, 25, 0, 0, const_cast<char *>("StripOffsets")},
    {273, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SHORT, 25, 0, 0, const_cast<char *>("StripOffsets")},
    {274, 1, 1, TIFF_SHORT, 15, 0, 0, const_cast<char *>("Orientation")},
    {277, 1, 1, TIFF_SHORT, 16, 0, 0, const_cast<char *>("SamplesPerPixel")},
    {278, 1, 1, TIFF_LONG, 17, 0, 0, const_cast<char *>("RowsPerStrip")},
    {278, 1, 1, TIFF_SHORT, 17, 0, 0, const_cast<char *>("RowsPerStrip")},
    {279, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_LONG, 24, 0, 0, const_cast<char *>("StripByteCounts")},
    {279, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SHORT, 24, 0, 0, const_cast<char *>("StripByteCounts")},
    {280, TIFF_SPP, TIFF_VARIABLE, TIFF_SHORT, 18, 1, 0, const_cast<char *>("MinSampleValue")},
    {281, TIFF_SPP, TIFF_VARIABLE, TIFF_SHORT, 19, 1, 0, const_cast<char *>("MaxSampleValue")},
    {282, 1, 1, TIFF_RATIONAL, 3, 1, 0, const_cast<char *>("XResolution")},
    {283, 1, 1, TIFF_RATIONAL, 3, 1, 0, const_cast<char *>("YResolution")},
    {284, 1, 1, TIFF_SHORT, 20, 0, 0, const_cast<char *>("PlanarConfiguration")},
    {285, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, 65, 1, 0, const_cast<char *>("PageName")},
    {286, 1, 1, TIFF_RATIONAL, 4, 1, 0, const_cast<char *>("XPosition")},
    {287, 1, 1, TIFF_RATIONAL, 4, 1, 0, const_cast<char *>("YPosition")},
    {288, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_LONG, 0, 0, 0, const_cast<char *>("FreeOffsets")},
    {289, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_LONG, 0, 0, 0, const_cast<char *>("FreeByteCounts")},
    {290, 1, 1, TIFF_SHORT, 0, 1, 0, const_cast<char *>("GrayResponseUnit")},
    {291, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SHORT, 0, 1, 0, const_cast<char *>("GrayResponseCurve")},
    {296, 1, 1, TIFF_SHORT, 22, 1, 0, const_cast<char *>("ResolutionUnit")},
    {297, 2, 2, TIFF_SHORT, 23, 1, 0, const_cast<char *>("PageNumber")},
    {300, 1, 1, TIFF_SHORT, 0, 1, 0, const_cast<char *>("ColorResponseUnit")},
    {301, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SHORT, 44, 1, 0, const_cast<char *>("TransferFunction")},
    {305, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, 65, 1, 0, const_cast<char *>("Software")},
    {306, 20, 20, TIFF_ASCII, 65, 1, 0, const_cast<char *>("DateTime")},
    {315, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, 65, 1, 0, const_cast<char *>("Artist")},
    {316, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, 65, 1, 0, const_cast<char *>("HostComputer")},
    {318, 2, 2, TIFF_RATIONAL, 65, 1, 0, const_cast<char *>("WhitePoint")},
    {319, 6, 6, TIFF_RATIONAL, 65, 1, 0, const_cast<char *>("PrimaryChromaticities")},
    {320, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SHORT, 26, 1, 0, const_cast<char *>("ColorMap")},
    {321, 2, 2, TIFF_SHORT, 37, 1, 0, const_cast<char *>("HalftoneHints")},
    {322, 1, 1, TIFF_LONG, 2, 0, 0, const_cast<char *>("TileWidth")},
    {322, 1, 1, TIFF_SHORT, 2, 0, 0, const_cast<char *>("TileWidth")},
    {323, 1, 1, TIFF_LONG, 2, 0, 0, const_cast<char *>("TileLength")},
    {323, 1, 1, TIFF_SHORT, 2, 0, 0, const_cast<char *>("TileLength")},
    {324, TIFF_VARIABLE, 1, TIFF_LONG, 25, 0, 0, const_cast<char *>("TileOffsets")},
    {325, TIFF_VARIABLE, 1, TIFF_LONG, 24, 0, 0, const_cast<char *>("TileByteCounts")},
    {325, TIFF_VARIABLE, 1, TIFF_SHORT, 24, 0, 0, const_cast<char *>("TileByteCounts")},
    {330, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_IFD, 49, 1, 1, const_cast<char *>("SubIFD")},
    {330, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_LONG, 49, 1, 1, const_cast<char *>("SubIFD")},
    {332, 1, 1, TIFF_SHORT, 65, 0, 0, const_cast<char *>("InkSet")},
    {333, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, 46, 1, 1, const_cast<char *>("InkNames")},
    {334, 1, 1, TIFF_SHORT, 65, 1, 0, const_cast<char *>("NumberOfInks")},
    {336, 2, 2, TIFF_SHORT, 65, 0, 0, const_cast<char *>("DotRange")},
    {336, 2, 2, TIFF_BYTE, 65, 0, 0, const_cast<char *>("DotRange")},
    {337, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, 65, 1, 0, const_cast<char *>("TargetPrinter")},
    {338, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SHORT, 31, 0, 1, const_cast<char *>("ExtraSamples")},
    {338, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_BYTE, 31, 0, 1, const_cast<char *>("ExtraSamples")},
    {339, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SHORT, 32, 0, 0, const_cast<char *>("SampleFormat")},
    {340, TIFF_SPP, TIFF_VARIABLE, TIFF_ANY, 33, 1, 0, const_cast<char *>("SMinSampleValue")},
    {341, TIFF_SPP, TIFF_VARIABLE, TIFF_ANY, 34, 1, 0, const_cast<char *>("SMaxSampleValue")},
    {343, TIFF_VARIABLE, TIFF_VARIABLE2, TIFF_BYTE, 65, 0, 1, const_cast<char *>("ClipPath")},
    {344, 1, 1, TIFF_SLONG, 65, 0, 0, const_cast<char *>("XClipPathUnits")},
    {344, 1, 1, TIFF_SSHORT, 65, 0, 0, const_cast<char *>("XClipPathUnits")},
    {344, 1, 1, TIFF_SBYTE, 65, 0, 0, const_cast<char *>("XClipPathUnits")},
    {345, 1, 1, TIFF_SLONG, 65, 0, 0, const_cast<char *>("YClipPathUnits")},
    {345, 1, 1, TIFF_SSHORT, 65, 0, 0, const_cast<char *>("YClipPathUnits")},
    {345, 1, 1, TIFF_SBYTE, 65, 0, 0, const_cast<char *>("YClipPathUnits")},
    {529, 3, 3, TIFF_RATIONAL, 65, 0, 0, const_cast<char *>("YCbCrCoefficients")},
    {530, 2, 2, TIFF_SHORT, 39, 0, 0, const_cast<char *>("YCbCrSubsampling")},
    {531, 1, 1, TIFF_SHORT, 40, 0, 0, const_cast<char *>("YCbCrPositioning")},
    {532, 6, 6, TIFF_RATIONAL, 65, 1, 0, const_cast<char *>("ReferenceBlackWhite")},
    {532, 6, 6, TIFF_LONG, 65, 1, 0, const_cast<char *>("ReferenceBlackWhite")},
    {700, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_BYTE, 65, 0, 1, const_cast<char *>("XMLPacket")},
    {32995, 1, 1, TIFF_SHORT, 31, 0, 0, const_cast<char *>("Matteing")},
    {32996, TIFF_SPP, TIFF_VARIABLE, TIFF_SHORT, 32, 0, 0, const_cast<char *>("DataType")},
    {32997, 1, 1, TIFF_LONG, 35, 0, 0, const_cast<char *>("ImageDepth")},
    {32997, 1, 1, TIFF_SHORT, 35, 0, 0, const_cast<char *>("ImageDepth")},
    {32998, 1, 1, TIFF_LONG, 36, 0, 0, const_cast<char *>("TileDepth")},
    {32998, 1, 1, TIFF_SHORT, 36, 0, 0, const_cast<char *>("TileDepth")},
    {33300, 1, 1, TIFF_LONG, 65, 1, 0, const_cast<char *>("ImageFullWidth")},
    {33301, 1, 1, TIFF_LONG, 65, 1, 0, const_cast<char *>("ImageFullLength")},
    {33302, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, 65, 1, 0, const_cast<char *>("TextureFormat")},
    {33303, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, 65, 1, 0, const_cast<char *>("TextureWrapModes")},
    {33304, 1, 1, TIFF_FLOAT, 65, 1, 0, const_cast<char *>("FieldOfViewCotangent")},
    {33305, 16, 16, TIFF_FLOAT, 65, 1, 0, const_cast<char *>("MatrixWorldToScreen")},
    {33306, 16, 16, TIFF_FLOAT, 65, 1, 0, const_cast<char *>("MatrixWorldToCamera")},
    {33432, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, 65, 1, 0, const_cast<char *>("Copyright")},
    {33723, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_LONG, 65, 0, 1, const_cast<char *>("RichTIFFIPTC")},
    {34377, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_BYTE, 65, 0, 1, const_cast<char *>("Photoshop")},
    {34665, 1, 1, TIFF_LONG, 65, 0, 0, const_cast<char *>("EXIFIFDOffset")},
    {34675, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_UNDEFINED, 65, 0, 1, const_cast<char *>("ICC Profile")},
    {34853, 1, 1, TIFF_LONG, 65, 0, 0, const_cast<char *>("GPSIFDOffset")},
    {37439, 1, 1, TIFF_DOUBLE, 65, 0, 0, const_cast<char *>("StoNits")},
    {40965, 1, 1, TIFF_LONG, 65, 0, 0, const_cast<char *>("InteroperabilityIFDOffset")},
    {50706, 4, 4, TIFF_BYTE, 65, 0, 0, const_cast<char *>("DNGVersion")},
    {50707, 4, 4, TIFF_BYTE, 65, 0, 0, const_cast<char *>("DNGBackwardVersion")},
    {50708, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, 65, 1, 0, const_cast<char *>("UniqueCameraModel")},
    {50709, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, 65, 1, 0, const_cast<char *>("LocalizedCameraModel")},
    {50709, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_BYTE, 65, 1, 1, const_cast<char *>("LocalizedCameraModel")},
    {50710, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_BYTE, 65, 0, 1, const_cast<char *>("CFAPlaneColor")},
    {50711, 1, 1, TIFF_SHORT, 65, 0, 0, const_cast<char *>("CFALayout")},
    {50712, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SHORT, 65, 0, 1, const_cast<char *>("LinearizationTable")},
    {50713, 2, 2, TIFF_SHORT, 65, 0, 0, const_cast<char *>("BlackLevelRepeatDim")},
    {50714, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_LONG, 65, 0, 1, const_cast<char *>("BlackLevel")},
    {50714, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SHORT, 65, 0, 1, const_cast<char *>("BlackLevel")},
    {50714, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_RATIONAL, 65, 0, 1, const_cast<char *>("BlackLevel")},
    {50715, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SRATIONAL, 65, 0, 1, const_cast<char *>("BlackLevelDeltaH")},
    {50716, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SRATIONAL, 65, 0, 1, const_cast<char *>("BlackLevelDeltaV")},
    {50717, TIFF_SPP, TIFF_SPP, TIFF_LONG, 65, 0, 0, const_cast<char *>("WhiteLevel")},
    {50717, TIFF_SPP, TIFF_SPP, TIFF_SHORT, 65, 0, 0, const_cast<char *>("WhiteLevel")},
    {50718, 2, 2, TIFF_RATIONAL, 65, 0, 0, const_cast<char *>("DefaultScale")},
    {50780, 1, 1, TIFF_RATIONAL, 65, 0, 0, const_cast<char *>("BestQualityScale")},
    {50719, 2, 2, TIFF_LONG, 65, 0, 0, const_cast<char *>("DefaultCropOrigin")},
    {50719, 2, 2, TIFF_SHORT, 65, 0, 0, const_cast<char *>("DefaultCropOrigin")},
    {50719, 2, 2, TIFF_RATIONAL, 65, 0, 0, const_cast<char *>("DefaultCropOrigin")},
    {50720, 2, 2, TIFF_LONG, 65, 0, 0, const_cast<char *>("DefaultCropSize")},
    {50720, 2, 2, TIFF_SHORT, 65, 0, 0, const_cast<char *>("DefaultCropSize")},
    {50720, 2, 2, TIFF_RATIONAL, 65, 0, 0, const_cast<char *>("DefaultCropSize")},
    {50721, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SRATIONAL, 65, 0, 1, const_cast<char *>("ColorMatrix1")},
    {50722, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SRATIONAL, 65, 0, 1, const_cast<char *>("ColorMatrix2")},
    {50723, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SRATIONAL, 65, 0, 1, const_cast<char *>("CameraCalibration1")},
    {50724, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SRATIONAL, 65, 0, 1, const_cast<char *>("CameraCalibration2")},
    {50725, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SRATIONAL, 65, 0, 1, const_cast<char *>("ReductionMatrix1")},
    {50726, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SRATIONAL, 65, 0, 1, const_cast<char *>("ReductionMatrix2")},
    {50727, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_RATIONAL, 65, 0, 1, const_cast<char *>("AnalogBalance")},
    {50728, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SHORT, 65, 0, 1, const_cast<char *>("AsShotNeutral")},
    {50728, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_RATIONAL, 65, 0, 1, const_cast<char *>("AsShotNeutral")},
    {50729, 2, 2, TIFF_RATIONAL, 65, 0, 0, const_cast<char *>("AsShotWhiteXY")},
    {50730, 1, 1, TIFF_SRATIONAL, 65, 0, 0, const_cast<char *>("BaselineExposure")},
    {50731, 1, 1, TIFF_RATIONAL, 65, 0, 0, const_cast<char *>("BaselineNoise")},
    {50732, 1, 1, TIFF_RATIONAL, 65, 0, 0, const_cast<char *>("BaselineSharpness")},
    {50733, 1, 1, TIFF_LONG, 65, 0, 0, const_cast<char *>("BayerGreenSplit")},
    {50734, 1, 1, TIFF_RATIONAL, 65, 0, 0, const_cast<char *>("LinearResponseLimit")},
    {50735, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, 65, 1, 0, const_cast<char *>("CameraSerialNumber")},
    {50736, 4, 4, TIFF_RATIONAL, 65, 0, 0, const_cast<char *>("LensInfo")},
    {50737, 1, 1, TIFF_RATIONAL, 65, 0, 0, const_cast<char *>("ChromaBlurRadius")},
    {50738, 1, 1, TIFF_RATIONAL, 65, 0, 0, const_cast<char *>("AntiAliasStrength")},
    {50739, 1, 1, TIFF_RATIONAL, 65, 0, 0, const_cast<char *>("ShadowScale")},
    {50740, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_BYTE, 65, 0, 1, const_cast<char *>("DNGPrivateData")},
    {50741, 1, 1, TIFF_SHORT, 65, 0, 0, const_cast<char *>("MakerNoteSafety")},
    {50778, 1, 1, TIFF_SHORT, 65, 0, 0, const_cast<char *>("CalibrationIlluminant1")},
    {50779, 1, 1, TIFF_SHORT, 65, 0, 0, const_cast<char *>("CalibrationIlluminant2")},
    {50781, 16, 16, TIFF_BYTE, 65, 0, 0, const_cast<char *>("RawDataUniqueID")},
    {50827, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, 65, 1, 0, const_cast<char *>("OriginalRawFileName")},
    {50827, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_BYTE, 65, 1, 1, const_cast<char *>("OriginalRawFileName")},
    {50828, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_UNDEFINED, 65, 0, 1, const_cast<char *>("OriginalRawFileData")},
    {50829, 4, 4, TIFF_LONG, 65, 0, 0, const_cast<char *>("ActiveArea")},
    {50829, 4, 4, TIFF_SHORT, 65, 0, 0, const_cast<char *>("ActiveArea")},
    {50830, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_LONG, 65, 0, 1, const_cast<char *>("MaskedAreas")},
    {50831, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_UNDEFINED, 65, 0, 1, const_cast<char *>("AsShotICCProfile")},
    {50832, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SRATIONAL, 65, 0, 1, const_cast<char *>("AsShotPreProfileMatrix")},
    {50833, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_UNDEFINED, 65, 0, 1, const_cast<char *>("CurrentICCProfile")},
    {50834, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SRATIONAL, 65, 0, 1, const_cast<char *>("CurrentPreProfileMatrix")},
};
// Unlike the TIFF rows, every row here uses FIELD_CUSTOM, the same bit as anonymous rows, so only
// the names keep is_anonymous from claiming this static storage. No name may therefore begin with
// "Tag " including the space. The array has no precomputed order; when handed to
// _TIFFSetupFieldInfo it goes through the general merge.
const TIFFFieldInfo exif_fields[] = {
    {33434, 1, 1, TIFF_RATIONAL, FIELD_CUSTOM, 1, 0, const_cast<char *>("ExposureTime")},
    {33437, 1, 1, TIFF_RATIONAL, FIELD_CUSTOM, 1, 0, const_cast<char *>("FNumber")},
    {34850, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char *>("ExposureProgram")},
    {34852, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char *>("SpectralSensitivity")},
    {34855, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SHORT, FIELD_CUSTOM, 1, 1, const_cast<char *>("ISOSpeedRatings")},
    {34856, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 1,
     const_cast<char *>("OptoelectricConversionFactor")},
    {36864, 4, 4, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 0, const_cast<char *>("ExifVersion")},
    {36867, 20, 20, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char *>("DateTimeOriginal")},
    {36868, 20, 20, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char *>("DateTimeDigitized")},
    {37121, 4, 4, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 0, const_cast<char *>("ComponentsConfiguration")},
    {37122, 1, 1, TIFF_RATIONAL, FIELD_CUSTOM, 1, 0, const_cast<char *>("CompressedBitsPerPixel")},
    {37377, 1, 1, TIFF_SRATIONAL, FIELD_CUSTOM, 1, 0, const_cast<char *>("ShutterSpeedValue")},
    {37378, 1, 1, TIFF_RATIONAL, FIELD_CUSTOM, 1, 0, const_cast<char *>("ApertureValue")},
    {37379, 1, 1, TIFF_SRATIONAL, FIELD_CUSTOM, 1, 0, const_cast<char *>("BrightnessValue")},
    {37380, 1, 1, TIFF_SRATIONAL, FIELD_CUSTOM, 1, 0, const_cast<char *>("ExposureBiasValue")},
    {37381, 1, 1, TIFF_RATIONAL, FIELD_CUSTOM, 1, 0, const_cast<char *>("MaxApertureValue")},
    {37382, 1, 1, TIFF_RATIONAL, FIELD_CUSTOM, 1, 0, const_cast<char *>("SubjectDistance")},
    {37383, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char *>("MeteringMode")},
    {37384, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char *>("LightSource")},
    {37385, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char *>("Flash")},
    {37386, 1, 1, TIFF_RATIONAL, FIELD_CUSTOM, 1, 0, const_cast<char *>("FocalLength")},
    {37396, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SHORT, FIELD_CUSTOM, 1, 1, const_cast<char *>("SubjectArea")},
    {37500, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 1, const_cast<char *>("MakerNote")},
    {37510, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 1, const_cast<char *>("UserComment")},
    {37520, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char *>("SubSecTime")},
    {37521, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char *>("SubSecTimeOriginal")},
    {37522, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char *>("SubSecTimeDigitized")},
    {40960, 4, 4, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 0, const_cast<char *>("FlashpixVersion")},
    {40961, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char *>("ColorSpace")},
    {40962, 1, 1, TIFF_LONG, FIELD_CUSTOM, 1, 0, const_cast<char *>("PixelXDimension")},
    {40962, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char *>("PixelXDimension")},
    {40963, 1, 1, TIFF_LONG, FIELD_CUSTOM, 1, 0, const_cast<char *>("PixelYDimension")},
    {40963, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char *>("PixelYDimension")},
    {40964, 13, 13, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char *>("RelatedSoundFile")},
    {41483, 1, 1, TIFF_RATIONAL, FIELD_CUSTOM, 1, 0, const_cast<char *>("FlashEnergy")},
    {41484, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 1,
     const_cast<char *>("SpatialFrequencyResponse")},
    {41486, 1, 1, TIFF_RATIONAL, FIELD_CUSTOM, 1, 0, const_cast<char *>("FocalPlaneXResolution")},
    {41487, 1, 1, TIFF_RATIONAL, FIELD_CUSTOM, 1, 0, const_cast<char *>("FocalPlaneYResolution")},
    {41488, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char *>("FocalPlaneResolutionUnit")},
    {41492, 2, 2, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char *>("SubjectLocation")},
    {41493, 1, 1, TIFF_RATIONAL, FIELD_CUSTOM, 1, 0, const_cast<char *>("ExposureIndex")},
    {41495, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char *>("SensingMethod")},
    {41728, 1, 1, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 0, const_cast<char *>("FileSource")},
    {41729, 1, 1, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 0, const_cast<char *>("SceneType")},
    {41730, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 1, const_cast<char *>("CFAPattern")},
    {41985, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char *>("CustomRendered")},
    {41986, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char *>("ExposureMode")},
    {41987, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char *>("WhiteBalance")},
    {41988, 1, 1, TIFF_RATIONAL, FIELD_CUSTOM, 1, 0, const_cast<char *>("DigitalZoomRatio")},
    {41989, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char *>("FocalLengthIn35mmFilm")},
    {41990, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char *>("SceneCaptureType")},
    {41991, 1, 1, TIFF_RATIONAL, FIELD_CUSTOM, 1, 0, const_cast<char *>("GainControl")},
    {41992, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char *>("Contrast")},
    {41993, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char *>("Saturation")},
    {41994, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char *>("Sharpness")},
    {41995, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 1,
     const_cast<char *>("DeviceSettingDescription")},
    {41996, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char *>("SubjectDistanceRange")},
    {42016, 33, 33, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char *>("ImageUniqueID")},
};

// Taken from the array itself, so it follows added or removed rows; it also sizes
// SortedTable::rows and is the count _TIFFSetupFieldInfo compares against to recognise the
// built-in table.
constexpr size_t tiff_field_count = sizeof tiff_fields / sizeof tiff_fields[0];
constexpr size_t exif_field_count = sizeof exif_fields / sizeof exif_fields[0];
// A row added to or dropped from either table stops the build until these totals are changed with
// it, which catches an accidental loss while editing the long lists.
static_assert(tiff_field_count == 166 && exif_field_count == 58);

// Ascending tag, and within one tag descending type; a key of type 0 matches any row of its tag.
int compare_key(uint32_t tag, TIFFDataType type, const TIFFFieldInfo *row) {
  // Tags are compared rather than subtracted, because the difference of two uint32_t values wraps
  // and could give the wrong sign.
  if (tag != row->field_tag) return tag < row->field_tag ? -1 : 1;
  // The subtraction runs row minus key to suit descending types: for tag 256, a SHORT (3) key
  // against the LONG (4) row gives 4 - 3 = 1, which sends the search right, to where the SHORT row
  // stands. A row whose own type is TIFF_ANY, such as 340, equals only a TIFF_ANY key; a SHORT key
  // gives 0 - 3 = -3 there and passes it by.
  return type == TIFF_ANY ? 0 : static_cast<int>(row->field_type) - static_cast<int>(type);
}

// Binary search that needs rows[0..n) already in row_before order; an unsorted tail must be kept
// out of n, as _TIFFMergeFieldInfo does. It returns the row pointer held by the table, or nullptr
// when no row has that tag and type.
const TIFFFieldInfo *search(const TIFFFieldInfo *const *rows, size_t n, uint32_t tag, TIFFDataType type) {
  // The range is half open, lo included and hi excluded, so n of 0 skips the loop and rows is
  // never read, which lets a null array pass with a zero count.
  size_t lo = 0, hi = n;
  while (lo < hi) {
    // Halving the distance instead of the sum keeps the midpoint from overflowing size_t.
    size_t mid = lo + (hi - lo) / 2;
    int c = compare_key(tag, type, rows[mid]);
    if (c == 0) {
      // Any type: the tag's first row, its preferred type, whatever rows the table holds around it.
      while (type == TIFF_ANY && mid > 0 && rows[mid - 1]->field_tag == tag) mid--;
      // With a specific type the match is returned at once, since the table holds at most one row
      // for each tag and type. With TIFF_ANY and tag 344, a hit on SSHORT or SBYTE first steps
      // back to the SLONG row.
      return rows[mid];
    }
    // A negative result means the key sorts before rows[mid], so mid itself is excluded; the other
    // branch excludes it as well, and the range therefore shrinks on every pass.
    if (c < 0) hi = mid;
    else lo = mid + 1;
  }
  // The range became empty without a match; callers take nullptr as "not known" rather than as an
  // error.
  return nullptr;
}

// Rows of one tag and type keep their order by address: such rows always come from one array, in order, so
// this sorts as a stable sort would without its temporary buffer.
bool row_before(const TIFFFieldInfo *a, const TIFFFieldInfo *b) {
  // This order must agree with compare_key: changing the direction of tag or type in one of them
  // alone would make the binary search miss rows that are present.
  if (a->field_tag != b->field_tag) return a->field_tag < b->field_tag;
  // The greater type value goes first, so it is the one a TIFF_ANY look-up yields: LONG (4) ahead
  // of SHORT (3) for ImageWidth, and RATIONAL (5) ahead of both for BlackLevel.
  if (a->field_type != b->field_type) return a->field_type > b->field_type;
  // std::less gives a total order over pointers even when they come from separate arrays, which
  // the plain < operator does not promise and std::sort needs.
  return std::less<const TIFFFieldInfo *>()(a, b);
}

// The built-in rows in the handles' order, without repeats of a tag and type.
struct SortedTable {
  // Has room for every built-in row, but only the first count entries are the result; entries
  // after that are leftovers from the sort and must not be copied.
  const TIFFFieldInfo *rows[tiff_field_count];
  size_t count = 0;
  SortedTable() : rows() {
    // Only pointers are moved about, so the constant rows stay where they are, and a row found
    // through any handle has the same address as its row in tiff_fields.
    for (size_t i = 0; i < tiff_field_count; i++) rows[i] = &tiff_fields[i];
    // Sorting has to come before the pass below, which compares neighbours only and would overlook
    // repeats that are apart.
    std::sort(rows, rows + tiff_field_count, row_before);
    // Packs the array in place. count never runs ahead of i, so a write lands on an entry already
    // read. Of several rows with one tag and type the first is kept, which by row_before is the
    // one listed earliest in tiff_fields.
    for (size_t i = 0; i < tiff_field_count; i++)
      if (count == 0 || rows[count - 1]->field_tag != rows[i]->field_tag ||
          rows[count - 1]->field_type != rows[i]->field_type)
        rows[count++] = rows[i];
  }
};

}  // namespace

namespace tagimage {

// Gives the size of one value as stored in the file, where a rational is two 4-byte integers and
// so takes 8 bytes. _TIFFDataSize answers 4 for the same type, so the two are not interchangeable.
int type_width(uint32_t type) {
  // Indexed by type: none, BYTE, ASCII, SHORT, LONG, RATIONAL, SBYTE, UNDEFINED, SSHORT, SLONG, SRATIONAL,
  // FLOAT, DOUBLE, IFD.
  static constexpr int kWidths[] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  // The bound check comes before the read, so a type number taken from outside the known range
  // gives 0. The array has 14 entries: 13 (IFD) gives 4 and 14 gives 0. Callers that divide by the
  // width must allow for that 0.
  return type < sizeof kWidths / sizeof kWidths[0] ? kWidths[type] : 0;
}

// Hands out the static array itself in its listed order, not the sorted one. The address matters
// too, as _TIFFSetupFieldInfo picks its fast path by comparing against it. count is written
// unconditionally and must not be null.
const TIFFFieldInfo *tiff_field_info(size_t *count) {
  *count = tiff_field_count;
  return tiff_fields;
}

// Decides whether a row is owned by the table, and free_field_info frees whatever it accepts. The
// pattern must stay in step with the "Tag %u" name and the FIELD_CUSTOM bit set in
// _TIFFCreateAnonFieldInfo; otherwise those rows would leak. Rows merged by a caller must not use
// both that bit and that name prefix.
bool is_anonymous(const TIFFFieldInfo *fip) {
  const char *n = fip->field_name;
  // The characters are tested left to right and the first mismatch stops the test, so a name
  // shorter than four characters is not read past its terminator.
  return fip->field_bit == FIELD_CUSTOM && n[0] == 'T' && n[1] == 'a' && n[2] == 'g' && n[3] == ' ';
}

// Releases the pointer array and the anonymous rows in it, leaving static and caller rows alone.
// Row pointers obtained earlier for anonymous tags are invalid afterwards. The handle is left with
// an empty table, ready for another setup or merge.
void free_field_info(TIFF *tif) {
  if (tif->tif_fieldinfo == nullptr) return;
  for (size_t i = 0; i < tif->tif_nfields; i++) {
    const TIFFFieldInfo *fip = tif->tif_fieldinfo[i];
    if (is_anonymous(fip)) {
      // The name goes first because its pointer is stored in the row freed next.
      _TIFFfree(fip->field_name);
      _TIFFfree(const_cast<TIFFFieldInfo *>(fip));
    }
  }
  _TIFFfree(tif->tif_fieldinfo);
  // Pointer and count are reset together: the search and the loops trust tif_nfields, and a second
  // call must find nullptr and return.
  tif->tif_fieldinfo = nullptr;
  tif->tif_nfields = 0;
  // The remembered row may be one of the anonymous rows just freed, and both look-ups read through
  // it before they consult the table.
  tif->tif_foundfield = nullptr;
}

}  // namespace tagimage

extern "C" {

// C entry point for the built-in table; the rows are static, so the caller must not free them.
const TIFFFieldInfo *_TIFFGetFieldInfo(size_t *count) { return tagimage::tiff_field_info(count); }

// Same contract as _TIFFGetFieldInfo, for the EXIF rows: static storage, and count must point to a
// writable size_t.
const TIFFFieldInfo *_TIFFGetExifFieldInfo(size_t *count) {
  *count = exif_field_count;
  return exif_fields;
}

// Width in the file, by way of type_width: 8 for a rational, 1 for type 0 and 0 for an unknown
// type.
int TIFFDataWidth(TIFFDataType type) { return tagimage::type_width(type); }

// Size of one value in memory, where libtiff holds a rational as a float, hence 4 and not the 8
// bytes it fills in the file. Use this for value buffers and TIFFDataWidth for file data.
int _TIFFDataSize(TIFFDataType type) {
  switch (type) {
    case TIFF_BYTE:
    case TIFF_ASCII:
    case TIFF_SBYTE:
    case TIFF_UNDEFINED: return 1;
    case TIFF_SHORT:
    case TIFF_SSHORT: return 2;
    case TIFF_LONG:
    case TIFF_SLONG:
    case TIFF_FLOAT:
    case TIFF_IFD:
    // Both rational types share the 4-byte case with FLOAT; moving them to the 8-byte case would
    // make this agree with the file width but not with the float kept in memory.
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL: return 4;
    case TIFF_DOUBLE: return 8;
    // TIFF_ANY lands here too and gives 0, whereas type_width gives 1 for it.
    default: return 0;
  }
}

// Picks the tag type that suits one sample of the current directory, from its sample format and
// its bit depth rounded up to bytes.
TIFFDataType _TIFFSampleToTagType(TIFF *tif) {
  // Rounding up keeps odd depths in a type wide enough: 12 bits give (12 + 7) / 8 = 2 bytes and so
  // SHORT, while 1 bit gives (1 + 7) / 8 = 1 and so BYTE.
  uint32_t bps = (tif->tif_dir.td_bitspersample + 7u) / 8u;
  switch (tif->tif_dir.td_sampleformat) {
    // Only a 4-byte depth maps to FLOAT; every other depth gives DOUBLE, so a 16-bit float sample
    // (2 bytes) is answered with DOUBLE.
    case SAMPLEFORMAT_IEEEFP: return bps == 4 ? TIFF_FLOAT : TIFF_DOUBLE;
    case SAMPLEFORMAT_INT: return bps <= 1 ? TIFF_SBYTE : bps <= 2 ? TIFF_SSHORT : TIFF_SLONG;
    // Three bytes or more end in LONG, the widest integer type offered here, so a 24-bit sample
    // gives LONG. The signed case above is split at the same sizes.
    case SAMPLEFORMAT_UINT: return bps <= 1 ? TIFF_BYTE : bps <= 2 ? TIFF_SHORT : TIFF_LONG;
    default: return TIFF_UNDEFINED;
  }
}

// Looks up a row by tag and type, where TIFF_ANY asks for the tag's first row. The result, a miss
// included, is remembered in tif_foundfield, so a look-up changes the handle. The pointer stays
// owned by the table or by whoever supplied the row.
const TIFFFieldInfo *TIFFFindFieldInfo(TIFF *tif, uint32_t tag, TIFFDataType type) {
  // The shortcut serves repeated queries for one tag and type without a search. After a SHORT
  // look-up of 256, a TIFF_ANY query still goes to the search and gets the LONG row.
  const TIFFFieldInfo *last = tif->tif_foundfield;
  // A row found for one type answers only that type: the tag's other rows may come first.
  if (last != nullptr && last->field_tag == tag && type == last->field_type) return last;
  // A handle without a table, as after free_field_info or a failed setup, knows no tags.
  if (tif->tif_fieldinfo == nullptr) return nullptr;
  tif->tif_foundfield = search(tif->tif_fieldinfo, tif->tif_nfields, tag, type);
  return tif->tif_foundfield;
}

// Looks up a row by exact, case-sensitive name. The table is ordered by tag, so names need a walk
// from the start, and the first match in table order wins. A miss leaves tif_foundfield as it was,
// unlike the look-up by tag.
const TIFFFieldInfo *TIFFFindFieldInfoByName(TIFF *tif, const char *name, TIFFDataType type) {
  const TIFFFieldInfo *last = tif->tif_foundfield;
  if (last != nullptr && std::strcmp(last->field_name, name) == 0 && (type == TIFF_ANY || type == last->field_type))
    return last;
  // No null test is needed for the array: free_field_info sets tif_nfields to 0 along with the
  // pointer, so the loop does not run on an empty handle.
  for (size_t i = 0; i < tif->tif_nfields; i++) {
    const TIFFFieldInfo *fip = tif->tif_fieldinfo[i];
    if (std::strcmp(fip->field_name, name) == 0 && (type == TIFF_ANY || type == fip->field_type))
      return tif->tif_foundfield = fip;
  }
  return nullptr;
}

// For callers that expect the tag to be known: a miss is reported through the error handler, yet
// nullptr is still returned and must be checked. To probe for a tag silently, call
// TIFFFindFieldInfo.
const TIFFFieldInfo *TIFFFieldWithTag(TIFF *tif, uint32_t tag) {
  const TIFFFieldInfo *fip = TIFFFindFieldInfo(tif, tag, TIFF_ANY);
  if (fip == nullptr) TIFFErrorExt(tif->tif_clientdata, "TIFFFieldWithTag", "Internal error, unknown tag 0x%x", tag);
  return fip;
}

// The counterpart by name, with the same contract: an error message and nullptr on a miss, in any
// type.
const TIFFFieldInfo *TIFFFieldWithName(TIFF *tif, const char *name) {
  const TIFFFieldInfo *fip = TIFFFindFieldInfoByName(tif, name, TIFF_ANY);
  if (fip == nullptr) TIFFErrorExt(tif->tif_clientdata, "TIFFFieldWithName", "Internal error, unknown tag %s", name);
  return fip;
}

// Adds rows by pointer, not by copy, so info must live as long as the handle's table. A row whose
// tag and type are already known is skipped: merging {256, SHORT} over the built-in table changes
// nothing, while {256, BYTE} is added after the SHORT row. The result is n even when rows were
// skipped, and 0 for a positive n means failure.
int _TIFFMergeFieldInfo(TIFF *tif, const TIFFFieldInfo info[], int n) {
  tif->tif_foundfield = nullptr;
  // Nothing to merge: n is returned as it came, so a result of 0 signals failure only if the
  // caller asked for at least one row.
  if (n <= 0) return n;
  // Reserves space for the case where every row is new; skipped or repeated rows just leave spare
  // entries at the end. On a handle without a table the old pointer is null and the count 0, so
  // this is the first allocation.
  const TIFFFieldInfo **grown = static_cast<const TIFFFieldInfo **>(
      _TIFFCheckRealloc(tif, tif->tif_fieldinfo, tif->tif_nfields + static_cast<size_t>(n), sizeof(TIFFFieldInfo *),
                        "for field info array"));
  // tif_fieldinfo has not been overwritten yet, so the handle keeps its previous pointer and count
  // on this path.
  if (grown == nullptr) {
    TIFFErrorExt(tif->tif_clientdata, "_TIFFMergeFieldInfo", "Failed to allocate field info array");
    return 0;
  }
  // Stored before anything else is done, because the old block may have been moved and the former
  // pointer is then no longer valid.
  tif->tif_fieldinfo = grown;
  // Fixes the length of the sorted part. Rows appended below are not in order yet, so the search
  // must cover only the first old entries, even while tif_nfields grows.
  size_t old = tif->tif_nfields;
  for (int i = 0; i < n; i++)
    if (search(grown, old, info[i].field_tag, info[i].field_type) == nullptr) grown[tif->tif_nfields++] = &info[i];
  // No known row shares a tag and type with a new one, and the new rows are one array in order, so the sort
  // keeps the first of the new rows ahead of later rows of the same tag and type, which are then dropped.
  std::sort(grown, grown + tif->tif_nfields, row_before);
  // Repeats inside info itself are not caught by the search above, which sees only the old rows.
  // For two new rows with one tag and type, the sort puts them side by side and this pass keeps
  // the one earlier in info.
  size_t kept = 0;
  for (size_t i = 0; i < tif->tif_nfields; i++) {
    if (kept > 0 && grown[kept - 1]->field_tag == grown[i]->field_tag &&
        grown[kept - 1]->field_type == grown[i]->field_type)
      continue;
    grown[kept++] = grown[i];
  }
  // The count shrinks to the packed rows; the pointers beyond it are stale and must not be
  // visited, or free_field_info could meet a row twice.
  tif->tif_nfields = kept;
  return n;
}

// Public form of the merge, which adds an error message with the block size on failure. The same
// rules on lifetime and on already known rows apply.
int TIFFMergeFieldInfo(TIFF *tif, const TIFFFieldInfo info[], int n) {
  // The test on n separates a failed merge from an empty one, since both give 0 from the inner
  // call.
  if (_TIFFMergeFieldInfo(tif, info, n) == 0 && n > 0) {
    TIFFErrorExt(tif->tif_clientdata, "TIFFMergeFieldInfo", "Merging block of %d fields failed", n);
    return 0;
  }
  return n;
}

// Replaces the handle's whole table with the given rows. Rows merged before, from a codec or an
// application, and anonymous rows are gone afterwards, so such merges must follow this call. It
// returns nothing: a failure shows only as an error message and a handle that knows no tags.
void _TIFFSetupFieldInfo(TIFF *tif, const TIFFFieldInfo info[], size_t n) {
  // Must come first: the code below overwrites tif_fieldinfo or merges into it, which would leak
  // the old array or keep its rows.
  tagimage::free_field_info(tif);
  // The built-in table is set up for every directory: its sorted order is computed once and copied.
  if (info == tiff_fields && n == tiff_field_count) {
    // Built on the first call that gets here and shared by all handles; C++ guarantees that the
    // initialisation runs once even if threads arrive together. It is const and only read from
    // then on.
    static const SortedTable sorted;
    // Each handle gets an array of its own, since later merges resize and reorder it and
    // free_field_info frees it; pointing at the shared table would break both.
    tif->tif_fieldinfo = static_cast<const TIFFFieldInfo **>(
        _TIFFCheckMalloc(tif, sorted.count, sizeof(TIFFFieldInfo *), "for field info array"));
    // free_field_info has already set the count to 0, so returning here leaves a consistent, empty
    // table.
    if (tif->tif_fieldinfo == nullptr) {
      TIFFErrorExt(tif->tif_clientdata, "_TIFFSetupFieldInfo", "Setting up field info failed");
      return;
    }
    // Copies the row pointers, not the rows. sorted.count already excludes repeats, and the order
    // is the one search needs, so no further sort is required.
    std::memcpy(tif->tif_fieldinfo, sorted.rows, sorted.count * sizeof(TIFFFieldInfo *));
    tif->tif_nfields = sorted.count;
    return;
  }
  // Any other array is sorted and cleared of repeats by the merge, which starts from the empty
  // table left above.
  if (!_TIFFMergeFieldInfo(tif, info, static_cast<int>(n)))
    TIFFErrorExt(tif->tif_clientdata, "_TIFFSetupFieldInfo", "Setting up field info failed");
}

// Builds a row for a tag nobody has described. Row and name are two heap blocks that belong to the
// caller until the row is merged into a table; from then on free_field_info releases them. Returns
// nullptr, with nothing left allocated, if either allocation fails.
TIFFFieldInfo *_TIFFCreateAnonFieldInfo(TIFF *tif, uint32_t tag, TIFFDataType type) {
  (void)tif;
  TIFFFieldInfo *fld = static_cast<TIFFFieldInfo *>(_TIFFmalloc(sizeof(TIFFFieldInfo)));
  if (fld == nullptr) return nullptr;
  std::memset(fld, 0, sizeof *fld);
  // 32 bytes are ample: the longest name, "Tag 4294967295", takes 14 characters and a terminator.
  fld->field_name = static_cast<char *>(_TIFFmalloc(32));
  if (fld->field_name == nullptr) {
    _TIFFfree(fld);
    return nullptr;
  }
  fld->field_tag = tag;
  // Nothing is known about how many values the tag holds, so the count is variable. TIFF_VARIABLE2
  // together with field_passcount below means that the count is passed along with the data, as a
  // 32-bit number.
  fld->field_readcount = TIFF_VARIABLE2;
  fld->field_writecount = TIFF_VARIABLE2;
  fld->field_type = type;
  // This bit and the name written below are what is_anonymous looks for; changing either alone
  // would stop the row from being freed.
  fld->field_bit = FIELD_CUSTOM;
  fld->field_oktochange = 1;
  fld->field_passcount = 1;
  // The tag is printed in decimal, so 65000 becomes "Tag 65000", and TIFFFindFieldInfoByName can
  // find the row under that name.
  std::snprintf(fld->field_name, 32, "Tag %u", tag);
  return fld;
}

// Gives a row for any tag and type, creating and merging an anonymous one if none is known, so
// nullptr here means that memory ran out. Known means this exact pair: tag 256 with type BYTE is
// not in the built-in table and gets its own row beside the LONG and SHORT ones.
const TIFFFieldInfo *_TIFFFindOrRegisterFieldInfo(TIFF *tif, uint32_t tag, TIFFDataType type) {
  const TIFFFieldInfo *fld = TIFFFindFieldInfo(tif, tag, type);
  if (fld != nullptr) return fld;
  TIFFFieldInfo *anon = _TIFFCreateAnonFieldInfo(tif, tag, type);
  if (anon == nullptr) return nullptr;
  // On success the table takes ownership of the row. It cannot be skipped as already known, since
  // the look-up just above found no row for this tag and type, so anon is the pointer that later
  // look-ups return.
  if (!_TIFFMergeFieldInfo(tif, anon, 1)) {
    // After a failed merge the table does not hold the row, so it is released here, the name
    // before the row that points to it.
    _TIFFfree(anon->field_name);
    _TIFFfree(anon);
    return nullptr;
  }
  return anon;
}

// Debug listing of the handle's table in its search order, one line per row, so the first line of
// a tag is the row a TIFF_ANY look-up gives.
void _TIFFPrintFieldInfo(TIFF *tif, FILE *fd) {
  std::fprintf(fd, "%s: \n", tif->tif_name);
  for (size_t i = 0; i < tif->tif_nfields; i++) {
    const TIFFFieldInfo *fip = tif->tif_fieldinfo[i];
    // The casts make the arguments fit the format whatever the platform's widths: %d expects an
    // int where i is a size_t, and %lu an unsigned long where the tag is 32 bits. Variable counts
    // are printed as the raw value of their constant.
    std::fprintf(fd, "field[%2d] %5lu, %2d, %2d, %d, %2d, %5s, %5s, %s\n", static_cast<int>(i),
                 static_cast<unsigned long>(fip->field_tag), fip->field_readcount, fip->field_writecount,
                 fip->field_type, fip->field_bit, fip->field_oktochange ? "TRUE" : "FALSE",
                 fip->field_passcount ? "TRUE" : "FALSE", fip->field_name);
  }
}

}  // extern "C"
