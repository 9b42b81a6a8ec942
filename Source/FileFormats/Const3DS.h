// Chunk tags of the 3D Studio file format, by their usual names.
#pragma once

#include <cstdint>

namespace vornek {

// Roots and versions.
constexpr uint16_t M3DMAGIC = 0x4D4D;
constexpr uint16_t MLIBMAGIC = 0x3DAA;
constexpr uint16_t CMAGIC = 0xC23D;
// Model3DS writes this as the first child of the root, with a 32-bit version number as its
// payload.
constexpr uint16_t M3D_VERSION = 0x0002;
// Container for the materials and meshes of a model. It differs from MESH_VERSION only in the last
// digit.
constexpr uint16_t MDATA = 0x3D3D;
constexpr uint16_t MESH_VERSION = 0x3D3E;

// Colours and percentages.
constexpr uint16_t COLOR_F = 0x0010;
// Three bytes, one per channel, so the chunk is 9 bytes long. It carries no hint of its use; the
// enclosing chunk, such as MAT_DIFFUSE, says which colour it is.
constexpr uint16_t COLOR_24 = 0x0011;
constexpr uint16_t LIN_COLOR_24 = 0x0012;
constexpr uint16_t LIN_COLOR_F = 0x0013;
// A 16-bit whole number: 50 percent is stored as 50, not 0.5, in a chunk of 8 bytes.
constexpr uint16_t INT_PERCENTAGE = 0x0030;
constexpr uint16_t FLOAT_PERCENTAGE = 0x0031;

// Scene settings.
constexpr uint16_t MASTER_SCALE = 0x0100;
constexpr uint16_t BIT_MAP = 0x1100;
constexpr uint16_t SOLID_BGND = 0x1200;
constexpr uint16_t V_GRADIENT = 0x1300;
constexpr uint16_t LO_SHADOW_BIAS = 0x1400;
constexpr uint16_t HI_SHADOW_BIAS = 0x1410;
constexpr uint16_t SHADOW_MAP_SIZE = 0x1420;
constexpr uint16_t SHADOW_SAMPLES = 0x1430;
constexpr uint16_t SHADOW_RANGE = 0x1440;
constexpr uint16_t SHADOW_FILTER = 0x1450;
constexpr uint16_t RAY_BIAS = 0x1460;
constexpr uint16_t O_CONSTS = 0x1500;
constexpr uint16_t AMBIENT_LIGHT = 0x2100;
constexpr uint16_t FOG = 0x2200;
constexpr uint16_t DISTANCE_CUE = 0x2300;
constexpr uint16_t LAYER_FOG = 0x2302;
constexpr uint16_t DEFAULT_VIEW = 0x3000;
constexpr uint16_t VIEW_TOP = 0x3010;
constexpr uint16_t VIEW_BOTTOM = 0x3020;
constexpr uint16_t VIEW_LEFT = 0x3030;
constexpr uint16_t VIEW_RIGHT = 0x3040;
constexpr uint16_t VIEW_FRONT = 0x3050;
constexpr uint16_t VIEW_BACK = 0x3060;
constexpr uint16_t VIEW_USER = 0x3070;
constexpr uint16_t VIEW_CAMERA = 0x3080;

// Named objects and triangle meshes.
constexpr uint16_t NAMED_OBJECT = 0x4000;
// A flag by presence: the chunk has no payload, and a visible object simply lacks it. The writer
// puts it directly under NAMED_OBJECT, beside N_TRI_OBJECT and not inside it.
constexpr uint16_t OBJ_HIDDEN = 0x4010;
constexpr uint16_t OBJ_VIS_LOFTER = 0x4011;
constexpr uint16_t OBJ_DOESNT_CAST = 0x4012;
constexpr uint16_t OBJ_MATTE = 0x4013;
constexpr uint16_t OBJ_FAST = 0x4014;
constexpr uint16_t OBJ_PROCEDURAL = 0x4015;
constexpr uint16_t OBJ_FROZEN = 0x4016;
constexpr uint16_t OBJ_DONT_RCVSHADOW = 0x4017;
constexpr uint16_t N_TRI_OBJECT = 0x4100;
// A 16-bit count, then three floats per point: 8 points take 6 + 2 + 8 * 12 = 104 bytes.
constexpr uint16_t POINT_ARRAY = 0x4110;
constexpr uint16_t POINT_FLAG_ARRAY = 0x4111;
// A 16-bit count, then four 16-bit words per face, of which the first three are point indices.
// Child chunks may follow the records, so the chunk's size alone does not give the number of
// faces.
constexpr uint16_t FACE_ARRAY = 0x4120;
// Ties faces to a material by name, so the string has to match a MAT_NAME. A zero-terminated name,
// a 16-bit count and that many face indices follow the header: "Red" with 2 faces takes 6 + 4 + 2
// + 4 = 16 bytes.
constexpr uint16_t MSH_MAT_GROUP = 0x4130;
// Child of N_TRI_OBJECT with a count and two floats per entry; the writer leaves it out when a
// mesh has no texture coordinates.
constexpr uint16_t TEX_VERTS = 0x4140;
// One 32-bit mask per face, in face order and without a count of its own.
constexpr uint16_t SMOOTH_GROUP = 0x4150;
constexpr uint16_t MESH_MATRIX = 0x4160;
constexpr uint16_t MESH_COLOR = 0x4165;
constexpr uint16_t MESH_TEXTURE_INFO = 0x4170;
constexpr uint16_t PROC_NAME = 0x4181;
constexpr uint16_t PROC_DATA = 0x4182;
constexpr uint16_t MSH_BOXMAP = 0x4190;

// Lights and cameras.
constexpr uint16_t N_DIRECT_LIGHT = 0x4600;
constexpr uint16_t DL_SPOTLIGHT = 0x4610;
constexpr uint16_t N_CAMERA = 0x4700;
constexpr uint16_t CAM_RANGES = 0x4720;

// Viewports.
constexpr uint16_t VIEWPORT_LAYOUT = 0x7001;
constexpr uint16_t VIEWPORT_DATA = 0x7011;
constexpr uint16_t VIEWPORT_DATA_3 = 0x7012;
constexpr uint16_t VIEWPORT_SIZE = 0x7020;

// Application data.
constexpr uint16_t XDATA_SECTION = 0x8000;
constexpr uint16_t XDATA_ENTRY = 0x8001;
constexpr uint16_t XDATA_APPNAME = 0x8002;
constexpr uint16_t XDATA_STRING = 0x8003;
constexpr uint16_t XDATA_GROUP = 0x8009;
constexpr uint16_t XDATA_LAST = 0x800F;
// AssignParentNames in File3DS.cpp adds this under a node's NODE_HDR when it is absent, and
// replaces its text when it holds data. A parent "Arm" with instance "L" gives "Arm.L", so a new
// chunk gets the size 6 + 5 + 1 = 12.
constexpr uint16_t PARENT_NAME = 0x80F0;

// Materials.
constexpr uint16_t MAT_NAME = 0xA000;
// Holds no colour bytes directly but a nested COLOR_24, which makes it 15 bytes as written here;
// the diffuse and specular chunks are built alike.
constexpr uint16_t MAT_AMBIENT = 0xA010;
constexpr uint16_t MAT_DIFFUSE = 0xA020;
constexpr uint16_t MAT_SPECULAR = 0xA030;
// Wraps an INT_PERCENTAGE, 14 bytes in all, as does MAT_SHIN2PCT.
constexpr uint16_t MAT_SHININESS = 0xA040;
constexpr uint16_t MAT_SHIN2PCT = 0xA041;
constexpr uint16_t MAT_SHIN3PCT = 0xA042;
constexpr uint16_t MAT_TRANSPARENCY = 0xA050;
constexpr uint16_t MAT_XPFALL = 0xA052;
constexpr uint16_t MAT_REFBLUR = 0xA053;
constexpr uint16_t MAT_SELF_ILLUM = 0xA080;
constexpr uint16_t MAT_TWO_SIDE = 0xA081;
constexpr uint16_t MAT_DECAL = 0xA082;
constexpr uint16_t MAT_ADDITIVE = 0xA083;
constexpr uint16_t MAT_SELF_ILPCT = 0xA084;
constexpr uint16_t MAT_WIRE = 0xA085;
constexpr uint16_t MAT_WIRESIZE = 0xA087;
constexpr uint16_t MAT_FACEMAP = 0xA088;
constexpr uint16_t MAT_XPFALLIN = 0xA08A;
constexpr uint16_t MAT_PHONGSOFT = 0xA08C;
constexpr uint16_t MAT_WIREABS = 0xA08E;
constexpr uint16_t MAT_SHADING = 0xA100;
// Wraps a MAT_MAPNAME with the file name. The writer omits the whole chunk when the name is empty,
// so absence means no texture.
constexpr uint16_t MAT_TEXMAP = 0xA200;
constexpr uint16_t MAT_SPECMAP = 0xA204;
constexpr uint16_t MAT_OPACMAP = 0xA210;
constexpr uint16_t MAT_REFLMAP = 0xA220;
constexpr uint16_t MAT_BUMPMAP = 0xA230;
constexpr uint16_t MAT_USE_XPFALL = 0xA240;
constexpr uint16_t MAT_USE_REFBLUR = 0xA250;
constexpr uint16_t MAT_BUMP_PERCENT = 0xA252;
// The same tag serves the texture map and the self-illumination map, so a file name can be
// understood only together with its parent chunk.
constexpr uint16_t MAT_MAPNAME = 0xA300;
constexpr uint16_t MAT_ACUBIC = 0xA310;
constexpr uint16_t MAT_SXP_TEXT_DATA = 0xA320;
constexpr uint16_t MAT_SXP_TEXT2_DATA = 0xA321;
constexpr uint16_t MAT_SXP_OPAC_DATA = 0xA322;
constexpr uint16_t MAT_SXP_BUMP_DATA = 0xA324;
constexpr uint16_t MAT_SXP_SPEC_DATA = 0xA325;
constexpr uint16_t MAT_SXP_SHIN_DATA = 0xA326;
constexpr uint16_t MAT_SXP_SELFI_DATA = 0xA328;
constexpr uint16_t MAT_SXP_TEXT_MASKDATA = 0xA32A;
constexpr uint16_t MAT_SXP_TEXT2_MASKDATA = 0xA32C;
constexpr uint16_t MAT_SXP_OPAC_MASKDATA = 0xA32E;
constexpr uint16_t MAT_SXP_BUMP_MASKDATA = 0xA330;
constexpr uint16_t MAT_SXP_SPEC_MASKDATA = 0xA332;
constexpr uint16_t MAT_SXP_SHIN_MASKDATA = 0xA334;
constexpr uint16_t MAT_SXP_SELFI_MASKDATA = 0xA336;
constexpr uint16_t MAT_SXP_REFL_MASKDATA = 0xA338;
constexpr uint16_t MAT_TEX2MAP = 0xA33A;
constexpr uint16_t MAT_SHINMAP = 0xA33C;
constexpr uint16_t MAT_SELFIMAP = 0xA33D;
constexpr uint16_t MAT_TEXMASK = 0xA33E;
constexpr uint16_t MAT_TEX2MASK = 0xA340;
constexpr uint16_t MAT_OPACMASK = 0xA342;
constexpr uint16_t MAT_BUMPMASK = 0xA344;
constexpr uint16_t MAT_SHINMASK = 0xA346;
constexpr uint16_t MAT_SPECMASK = 0xA348;
constexpr uint16_t MAT_SELFIMASK = 0xA34A;
constexpr uint16_t MAT_REFLMASK = 0xA34C;
constexpr uint16_t MAT_MAP_TILING = 0xA351;
constexpr uint16_t MAT_MAP_TEXBLUR = 0xA353;
constexpr uint16_t MAT_MAP_USCALE = 0xA354;
constexpr uint16_t MAT_MAP_VSCALE = 0xA356;
constexpr uint16_t MAT_MAP_UOFFSET = 0xA358;
constexpr uint16_t MAT_MAP_VOFFSET = 0xA35A;
constexpr uint16_t MAT_MAP_ANG = 0xA35C;
constexpr uint16_t MAT_MAP_COL1 = 0xA360;
constexpr uint16_t MAT_MAP_COL2 = 0xA362;
constexpr uint16_t MAT_MAP_RCOL = 0xA364;
constexpr uint16_t MAT_MAP_GCOL = 0xA366;
constexpr uint16_t MAT_MAP_BCOL = 0xA368;
// Container of one material, with the name, colours, percentages and maps as its children.
constexpr uint16_t MAT_ENTRY = 0xAFFF;

// Keyframes.
constexpr uint16_t KFDATA = 0xB000;
// IsNodeTag does not accept this tag, so ParseKeyframes passes over such a node and it takes no
// place in the numbering of the others.
constexpr uint16_t AMBIENT_NODE_TAG = 0xB001;
// The one node type whose INSTANCE_NAME is read, so only object nodes can contribute the
// ".instance" part of a parent name.
constexpr uint16_t OBJECT_NODE_TAG = 0xB002;
constexpr uint16_t CAMERA_NODE_TAG = 0xB003;
// Comes first in NodeTagOrder, so nodes of this type get their parent names before object nodes,
// despite the higher tag value.
constexpr uint16_t TARGET_NODE_TAG = 0xB004;
constexpr uint16_t LIGHT_NODE_TAG = 0xB005;
constexpr uint16_t L_TARGET_NODE_TAG = 0xB006;
constexpr uint16_t SPOTLIGHT_NODE_TAG = 0xB007;
constexpr uint16_t KFSEG = 0xB008;
constexpr uint16_t KFCURTIME = 0xB009;
constexpr uint16_t KFHDR = 0xB00A;
// Supplies the node's name and its parent's ID, where -1 means no parent. A node without this
// chunk is given no parent name.
constexpr uint16_t NODE_HDR = 0xB010;
constexpr uint16_t INSTANCE_NAME = 0xB011;
constexpr uint16_t PIVOT = 0xB013;
constexpr uint16_t BOUNDBOX = 0xB014;
constexpr uint16_t MORPH_SMOOTH = 0xB015;
constexpr uint16_t POS_TRACK_TAG = 0xB020;
constexpr uint16_t ROT_TRACK_TAG = 0xB021;
constexpr uint16_t SCL_TRACK_TAG = 0xB022;
constexpr uint16_t FOV_TRACK_TAG = 0xB023;
constexpr uint16_t ROLL_TRACK_TAG = 0xB024;
constexpr uint16_t COL_TRACK_TAG = 0xB025;
constexpr uint16_t MORPH_TRACK_TAG = 0xB026;
constexpr uint16_t HOT_TRACK_TAG = 0xB027;
constexpr uint16_t FALL_TRACK_TAG = 0xB028;
constexpr uint16_t HIDE_TRACK_TAG = 0xB029;
// The ID by which children refer to their parent. If a node with a header has no such chunk, or
// holds -1 here, every node in the list is renumbered by position from 0; with duplicate IDs the
// first node wins.
constexpr uint16_t NODE_ID = 0xB030;

// Size of a chunk header: a 16-bit tag and a 32-bit size.
constexpr uint32_t ChunkHeaderSize3DS = 6;

} // namespace vornek
