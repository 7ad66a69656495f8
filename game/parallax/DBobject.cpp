// The parallax background DBobject: a wrapping field of star and nebula sprites in layers, each
// layer following the view's movement by its own parallax factor so that the field looks deep.
// Create sets up the settings and the per-layer and per-star arrays (simple mode: random sprites
// and appearance from a few switches; advanced mode, the default: the built-in eight-layer
// preset). Step counts down the set-up, tracks the view, scatters the stars once and draws the
// spans recycled stars re-enter within; Room start sizes the wrap area; Draw brings every star up
// to date and draws it.
#include <cmath>
#include <string>

#include <iterator>

#include "game/parallax/DBobjectPreset.h"

namespace {

// Settings, run state, per-layer and per-star arrays, and set-up scratch.
const kql::Var vUseAdvancedMode("use_advanced_mode");
// Settings read by Step and Draw each frame; set-up writes all of them, and Step and Draw only
// change the run-state ones.
const kql::Var vInterpolation("interpolation");
const kql::Var vRoomBgcolor("room_bgcolor");
const kql::Var vBackgColor("backg_color");
const kql::Var vStars("stars");
const kql::Var vLayers("layers");
const kql::Var vSkipLayers("skip_layers");
const kql::Var vStrength("strength");
const kql::Var vFieldspeed("fieldspeed");
const kql::Var vInvertPf("invert_pf");
const kql::Var vStarscale("starscale");
const kql::Var vRotation("rotation");
const kql::Var vColor("color");
const kql::Var vRandomscale("randomscale");
const kql::Var vUpperbound("upperbound");
const kql::Var vLowerbound("lowerbound");
const kql::Var vRandomrotation("randomrotation");
const kql::Var vIirandom("iirandom");
const kql::Var vRandomalpha("randomalpha");
const kql::Var vUpperalpha("upperalpha");
const kql::Var vLoweralpha("loweralpha");
const kql::Var vRandomcolor("randomcolor");
const kql::Var vBlendmode("blendmode");
const kql::Var vZoomfactor("zoomfactor");
const kql::Var vManualControl("manual_control");
const kql::Var vManualX("manual_x");
const kql::Var vManualY("manual_y");
const kql::Var vAlphaClamping("alpha_clamping");
const kql::Var vBgdebug("bgdebug");
const kql::Var vTimer("timer");
// Stays 1 until Step sees view 0 move after the count-down; while it is 1, Draw never recycles
// stars.
const kql::Var vFirstrun("firstrun");
const kql::Var vFirstgenerated("firstgenerated");
const kql::Var vPvx("pvx");
const kql::Var vPvy("pvy");
const kql::Var vXchange("xchange");
const kql::Var vYchange("ychange");
// Size of the wrap area in pixels, set by the room-start event and used by Draw to make up for a
// view that jumped across it.
const kql::Var vHwrap("hwrap");
const kql::Var vWwrap("wwrap");
// Sprite per layer; a layer whose entry equals -1 is skipped by both Step and Draw.
const kql::Var vStartypes("startypes");
const kql::Var vPf("pf");
const kql::Var vW("w");
const kql::Var vH("h");
const kql::Var vLinInt("lin_int");
const kql::Var vAnimates("animates");
const kql::Var vRandomIiStart("random_ii_start");
const kql::Var vAJitter("a_jitter");
const kql::Var vAJIntensity("a_j_intensity");
const kql::Var vAJFrequency("a_j_frequency");
const kql::Var vAJTime("a_j_time");
const kql::Var vRandomjitter("randomjitter");
const kql::Var vAdvBlendMode("adv_blend_mode");
const kql::Var vScaleToZoom("scale_to_zoom");
const kql::Var vPrototypeZoom("prototype_zoom");
const kql::Var vTopfade("topfade");
const kql::Var vBottomfade("bottomfade");
const kql::Var vLeftfade("leftfade");
const kql::Var vRightfade("rightfade");
const kql::Var vFadestrength("fadestrength");
const kql::Var vFadexoffset("fadexoffset");
const kql::Var vFadeyoffset("fadeyoffset");
const kql::Var vFadeboxoffset("fadeboxoffset");
// Star index boundaries: layer j owns stars startval_a[j] up to, but not including, startval_a[j +
// 1], and the last entry is forced to the star count.
const kql::Var vStartvalA("startval_a");
const kql::Var vRandscale("randscale");
const kql::Var vRot("rot");
const kql::Var vIistart("iistart");
const kql::Var vRandalpha("randalpha");
const kql::Var vRandcolor("randcolor");
const kql::Var vSScale("s_scale");
const kql::Var vSAngle("s_angle");
const kql::Var vSAlpha("s_alpha");
const kql::Var vSColor("s_color");
const kql::Var vSIndex("s_index");
const kql::Var vIiStartVal("ii_start_val");
// Per-star addition to the layer's parallax factor, so stars of one layer can drift at slightly
// different rates.
const kql::Var vPfOffset("pf_offset");
const kql::Var vWborder("wborder");
const kql::Var vHborder("hborder");
const kql::Var vWborderO("wborder_o");
const kql::Var vHborderO("hborder_o");
const kql::Var vStarx("starx");
const kql::Var vStary("stary");
const kql::Var vPrevxview("prevxview");
const kql::Var vPrevyview("prevyview");
const kql::Var vXviewB("xview_b");
const kql::Var vYviewB("yview_b");
const kql::Var vWviewB("wview_b");
const kql::Var vHviewB("hview_b");
const kql::Var vWeight("weight");
const kql::Var vRealweight("realweight");
const kql::Var vTotalweight("totalweight");
const kql::Var vLeftover("leftover");
const kql::Var vTopfader("topfader");
const kql::Var vBottomfader("bottomfader");
const kql::Var vLeftfader("leftfader");
const kql::Var vRightfader("rightfader");

// Global read only by the room-start event.
const kql::Global gRoomborder("roomborder");
const kql::Var vImageIndex("image_index");
const kql::Var vRoomWidth("room_width");
const kql::Var vRoomHeight("room_height");
const kql::Var vRoomSpeed("room_speed");
const kql::Var vFps("fps");
const kql::Var vFpsReal("fps_real");
const kql::Builtin choose("choose");
const kql::Builtin median("median");
const kql::Builtin fRound("round");
const kql::Builtin fRandom("random");
const kql::Builtin random_range("random_range");
const kql::Builtin irandom("irandom");
const kql::Builtin random_set_seed("random_set_seed");
const kql::Builtin array_length_1d("array_length_1d");
const kql::Builtin show_debug_overlay("show_debug_overlay");
const kql::Builtin make_color_rgb("make_color_rgb");
const kql::Builtin sprite_get_width("sprite_get_width");
const kql::Builtin sprite_get_height("sprite_get_height");
const kql::Builtin sprite_get_number("sprite_get_number");
const kql::Builtin power("power");
const kql::Builtin string("string");
const kql::Builtin string_hash_to_newline("string_hash_to_newline");
const kql::Builtin draw_text("draw_text");

const double kSqrt2 = std::sqrt(2.0);
constexpr double kWhite = 16777215;

// Star i's margins from the size of layer j's sprite and the star's scale, zoomed and unzoomed.
void SetBorders(const kql::Self& s, int j, int i, double scale) {
  // The √2 widens the margin from a side length to a diagonal; e.g. a 16-pixel sprite at scale 2
  // gets a margin of about 45.25.
  const double h = kql::Num(s.getAt(vH, j)) * scale * kSqrt2;
  const double w = kql::Num(s.getAt(vW, j)) * scale * kSqrt2;
  s.setAt(vHborder, i, h);
  s.setAt(vWborder, i, w);
  // The _o copies keep the unzoomed margins, because Step rebuilds the zoomed margins from them
  // each frame instead of widening them again.
  s.setAt(vWborderO, i, w);
  s.setAt(vHborderO, i, h);
}

// "not b": 1 when the switch is false, 0 when it is true.
double Not(const kql::Value& v) { return kql::Truth(v) ? 0 : 1; }

// The advanced preset's layers: sprite, parallax factor and switches per layer, and the per-star
// appearance of each (drawn in the order of the fields).
struct PresetLayer {
  int sprite;
  double pf;
  bool animates;  // (layer 3 keeps the default, 1)
  bool randomStart, jitter;
  double jitterFrequency;
  bool additive, scaleToZoom, prototypeZoom;
  double fadeXOffset, fadeBoxOffset;
};
// Row j describes layer j, so only the first eight layers of the advanced preset take values from
// here.
constexpr PresetLayer kPreset[] = {
    {spr::sParallaxStarA, 0.1, false, false, false, 60, false, false, true, 0, 0},
    {spr::sParallaxNebula, 0.7, true, false, false, 5, false, false, true, 0, 0},
    {spr::sParallaxNebula, 0.7, true, false, false, 5, true, false, true, 0, 0},
    {spr::sParallaxStarD, 0.1, true, true, true, 40, false, false, false, 500, 1280},
    {spr::sParallaxStarA, 0.1, true, false, false, 5, true, true, true, 0, 0},
    {spr::sParallaxStarB, 0.1, true, false, false, 5, true, false, true, 0, 0},
    {spr::sParallaxStarE, 0.1, true, false, false, 5, true, false, true, 0, 0},
    {spr::sParallaxStarC, 0.3, true, false, false, 5, true, false, false, 0, 0},
};
// Layers whose stars get special scale, angle, alpha or colour in ApplyPresetRow.
constexpr int kCloudLayer = 3, kSparkLayer = 7;

// Star i's appearance and parallax offset from the preset's row for layer j, with the row's
// per-layer values written again (as every star of the layer does).
void ApplyPresetRow(const kql::Self& s, int j, int i) {
  // The random calls below run in a fixed order for every star, so changing their order or count
  // changes the whole field for a given seed.
  const PresetLayer& row = kPreset[j];
  s.setAt(vStartypes, j, row.sprite);
  s.setAt(vPf, j, row.pf);
  const double spread = j == kCloudLayer ? 0.05 : 0;
  // random_range is called even when the spread is 0, so every star uses up one draw.
  s.setAt(vPfOffset, i, s.call(random_range, -spread, spread));
  // Layer 3 stars get scale 5 and layer 7 stars get 10 plus irandom(30); the rest get 1.
  s.setAt(vSScale, i, j == kCloudLayer ? kql::Real(5) : j == kSparkLayer ? kql::Real(kql::Num(s.call(irandom, 30)) + 10)
                                                                         : kql::Real(1));
  s.setAt(vSAngle, i, j == kCloudLayer || j == kSparkLayer ? s.call(irandom, 360) : kql::Real(0));
  // Layer 7 alpha is 0.2 plus random(0.4), so it stays below 0.6.
  s.setAt(vSAlpha, i, j == kSparkLayer ? kql::Real(kql::Num(s.call(fRandom, 0.4)) + 0.2) : kql::Real(1));
  if (j == kSparkLayer) {
    // Layer 7 colours mix a random red and blue over a green fixed at 30, each random channel
    // starting at 30.
    const double red = kql::Num(s.call(irandom, 60)) + 30;
    const double blue = kql::Num(s.call(irandom, 150)) + 30;
    s.setAt(vSColor, i, s.call(make_color_rgb, red, 30, blue));
  } else {
    s.setAt(vSColor, i, kWhite);
  }
  s.setAt(vLinInt, j, kql::Bool(true));
  // Layer 3 keeps the animates value SetUp wrote for it before calling this function.
  if (j != kCloudLayer) s.setAt(vAnimates, j, kql::Bool(row.animates));
  s.setAt(vRandomIiStart, j, kql::Bool(row.randomStart));
  s.setAt(vAJitter, j, kql::Bool(row.jitter));
  s.setAt(vAJIntensity, j, 5.0);
  s.setAt(vAJFrequency, j, row.jitterFrequency);
  s.setAt(vAdvBlendMode, j, kql::Bool(row.additive));
  s.setAt(vScaleToZoom, j, kql::Bool(row.scaleToZoom));
  s.setAt(vPrototypeZoom, j, kql::Bool(row.prototypeZoom));
  for (const kql::Var* fade : {&vTopfade, &vBottomfade, &vLeftfade, &vRightfade}) s.setAt(*fade, j, kql::Bool(false));
  s.setAt(vFadestrength, j, 20.0);
  s.setAt(vFadexoffset, j, row.fadeXOffset);
  s.setAt(vFadeyoffset, j, 0.0);
  // The fade box offset widens the region over which Draw measures edge fades; only layer 3 sets a
  // non-zero value in the preset.
  s.setAt(vFadeboxoffset, j, row.fadeBoxOffset);
}

// The view records of star i start at 0 (as do its position and, in simple mode, its offset).
void ClearViewRecords(const kql::Self& s, int i) {
  // Draw compares each frame's view box with prevxview/prevyview to spot motion, so zeroed records
  // make the first Draw compare against position 0.
  for (const kql::Var* v : {&vPrevxview, &vPrevyview, &vXviewB, &vYviewB, &vWviewB, &vHviewB, &vStarx, &vStary})
    s.setAt(*v, i, 0.0);
}

}  // namespace

void parallax::SetUp(const kql::Self& s, const Preset& preset) {
  s.set(vUseAdvancedMode, kql::Bool(preset.useAdvancedMode));
  s.set(vInterpolation, kql::Bool(true));
  s.set(vRoomBgcolor, kql::Bool(false));
  s.set(vBackgColor, 0.0);
  s.set(vStars, 250.0);
  s.set(vLayers, 10.0);
  s.set(vSkipLayers, 0.0);
  // The loop runs from skip_layers to layers inclusive, so entries 0 to 10 are filled; choose
  // lists StarE four times out of six, so most stars use it.
  for (int k = kql::Int(s.get(vSkipLayers)); k <= kql::Int(s.get(vLayers)); ++k)
    s.setAt(vStartypes, k,
            s.call(choose, spr::sParallaxStarA, spr::sParallaxStarB, spr::sParallaxStarE, spr::sParallaxStarE,
                   spr::sParallaxStarE, spr::sParallaxStarE));
  s.set(vStrength, preset.strength);
  s.set(vFieldspeed, preset.fieldspeed);
  s.set(vInvertPf, kql::Bool(preset.invertPf));
  {
    const double layers = kql::Num(s.get(vLayers));
    // median with 0 and 100 clamps each setting into 0..100.
    const double strength = kql::Num(s.call(median, 0, s.get(vStrength), 100));
    const double speed = kql::Num(s.call(median, 0, s.get(vFieldspeed), 100));
    for (int j = 0; kql::Lt(j, layers); ++j) {
      // E.g. strength 50, speed 50, 10 layers: j = 0 gives 0.5 and j = 9 gives 1 + 0.45·0.09·... =
      // 0.95 (1 + 10·50·0.009/10 − 0.5); results are then clamped to 0..1.
      double v = 1 + 10 * strength * (j / 1000.0) / layers - speed / 100;
      // Without invert_pf the values are written in reverse order, so the highest j lands in slot
      // 0.
      const int target = kql::Truth(s.get(vInvertPf)) ? j : static_cast<int>(layers) - 1 - j;
      if (kql::Gt(v, 1)) v = 1;
      if (kql::Lt(v, 0)) v = 0;
      s.setAt(vPf, target, v);
    }
  }
  s.set(vStarscale, 1.0);
  s.set(vRotation, 0.0);
  s.set(vColor, kWhite);
  s.set(vRandomscale, kql::Bool(true));
  s.set(vUpperbound, 2.0);
  s.set(vLowerbound, 0.5);
  s.set(vRandomrotation, kql::Bool(false));
  s.set(vIirandom, kql::Bool(true));
  s.set(vRandomalpha, kql::Bool(preset.randomalpha));
  s.set(vUpperalpha, 1.0);
  s.set(vLoweralpha, 0.75);
  s.set(vRandomcolor, kql::Bool(false));
  s.set(vBlendmode, 0.0);

  s.set(vXchange, 0.0);
  s.set(vYchange, 0.0);
  // Keeps Draw from recycling until Step has seen the view move once the timer reaches 0.
  s.set(vFirstrun, 1.0);
  s.set(vPvx, s.script(kql_Script___view_get, 0, 0));
  s.set(vPvy, s.script(kql_Script___view_get, 1, 0));
  // Two steps of count-down: the step that reaches 1 sets the background colour, and the step that
  // reaches 0 allows the scatter.
  s.set(vTimer, 2.0);
  s.set(vFirstgenerated, 0.0);
  s.set(vZoomfactor, 1.0);
  s.set(vManualX, 0.0);
  s.set(vManualY, 0.0);
  s.set(vManualControl, 0.0);

  int layers = kql::Int(s.get(vLayers));
  double stars = kql::Num(s.get(vStars));
  s.setAt(vStartvalA, 0, 0.0);
  // Equal shares: 250 stars over 10 layers give boundaries 0, 25, …, 250. With rounding, e.g. 255
  // stars gives shares of 26, and the last boundary is then forced back to 255.
  for (int w = 0; w < layers; ++w)
    s.setAt(vStartvalA, w + 1, kql::Num(s.getAt(vStartvalA, w)) + kql::Num(s.call(fRound, stars / layers)));
  s.setAt(vStartvalA, layers, stars);
  for (int j = 0; j < layers; ++j) s.setAt(vRealweight, j, 1.0);

  // Reseeds from a draw of the current generator, so every later draw in set-up follows from that
  // seed.
  s.call(random_set_seed, s.call(irandom, 1000));

  // The per-star pass of both modes; simple mode also gives each star its appearance.
  s.set(vW, kql::Array(std::initializer_list<double>{}));
  const bool simple = s.get(vUseAdvancedMode) == 0;
  // The simple pass splits stars by floor(j·stars/layers) on its own, not by startval_a; the two
  // match when stars divides evenly.
  for (int j = 0; j < layers; ++j) {
    const int last = static_cast<int>(std::floor((j + 1) * (stars / layers)));
    for (int i = static_cast<int>(std::floor(j * (stars / layers))); i < last; ++i) {
      if (simple) {
        const kql::Value sprite = s.getAt(vStartypes, j);
        s.setAt(vH, j, s.call(sprite_get_height, sprite));
        s.setAt(vW, j, s.call(sprite_get_width, sprite));
        const kql::Value randomscale = s.get(vRandomscale), starscale = s.get(vStarscale);
        const double lower = kql::Num(s.get(vLowerbound)), upper = kql::Num(s.get(vUpperbound));
        // The switches are 0/1 numbers multiplied in, so only one term counts, e.g. with the
        // defaults the random scale is 0.5 + random(1.5), which lies in [0.5, 2).
        const double scale = kql::Truth(randomscale) * (lower + kql::Num(s.call(fRandom, upper - lower))) *
                                 kql::Num(starscale) +
                             Not(randomscale) * kql::Num(starscale);
        s.setAt(vRandscale, i, scale);
        // irandom(360) is drawn even when random rotation is off, because the product only hides
        // its value.
        s.setAt(vRot, i,
                kql::Truth(s.get(vRandomrotation)) * kql::Num(s.call(irandom, 360)) + kql::Num(s.get(vRotation)));
        const kql::Value iirandom = s.get(vIirandom);
        s.setAt(vIistart, i,
                kql::Truth(iirandom) * kql::Num(s.call(irandom, s.call(sprite_get_number, sprite))) +
                    Not(iirandom) * kql::Num(s.builtin(vImageIndex)));
        const kql::Value randomalpha = s.get(vRandomalpha);
        // With randomalpha on, the alpha is loweralpha plus random(upperalpha), e.g. 0.75 +
        // random(1).
        s.setAt(vRandalpha, i,
                kql::Truth(randomalpha) *
                        (kql::Num(s.get(vLoweralpha)) + kql::Num(s.call(fRandom, s.get(vUpperalpha)))) +
                    Not(randomalpha));
        // The three channel draws are made whatever the switch says.
        const double r = std::trunc(kql::Num(s.call(fRandom, 255)));
        const double g = std::trunc(kql::Num(s.call(fRandom, 255)));
        const double b = std::trunc(kql::Num(s.call(fRandom, 255)));
        const kql::Value randomcolor = s.get(vRandomcolor);
        s.setAt(vRandcolor, i,
                kql::Truth(randomcolor) * kql::Num(s.call(make_color_rgb, r, g, b)) +
                    Not(randomcolor) * kql::Num(s.get(vColor)));
        SetBorders(s, j, i, scale);
        // Simple mode never widens margins for zoom in Step.
        s.setAt(vPrototypeZoom, j, 0.0);
      }
      ClearViewRecords(s, i);
      // Every star starts with no parallax offset; in advanced mode ApplyPresetRow later replaces
      // it for the preset layers.
      s.setAt(vPfOffset, i, 0.0);
    }
  }

  // Advanced mode rebuilds the star count, layer count, boundaries and per-star arrays, replacing
  // what the simple pass left for those indices.
  if (s.get(vUseAdvancedMode) == 1) {
    s.set(vManualX, 0.0);
    s.set(vManualY, 0.0);
    s.set(vStars, preset.advancedStars);
    s.set(vBackgColor, 0.0);
    s.set(vManualControl, kql::Bool(true));
    s.set(vAlphaClamping, 0.01);
    s.set(vWeight, kql::Array(std::initializer_list<double>{}));
    for (size_t k = 0; k < preset.weights.size(); ++k) s.setAt(vWeight, static_cast<int>(k), preset.weights[k]);
    // From here the number of layers is the number of preset weights.
    s.set(vLayers, s.call(array_length_1d, s.get(vWeight)));
    layers = kql::Int(s.get(vLayers));
    stars = kql::Num(s.get(vStars));
    double total = 0;
    for (int w = 0; w < layers; ++w) {
      s.setAt(vRealweight, w, 1.0);
      total += kql::Num(s.getAt(vWeight, w));
    }
    s.set(vTotalweight, total);
    // The leftover shares out the gap between the layer count and the weight total, e.g. 8 weights
    // summing to 6 give leftover 2/9, so a weight of 1 becomes about 1.22.
    const double leftover = (layers - total) / (layers + 1);
    s.set(vLeftover, leftover);
    for (int w = 0; w < layers; ++w) {
      const double weight = kql::Num(s.getAt(vWeight, w));
      s.setAt(vRealweight, w, weight + weight * leftover);
    }
    s.setAt(vStartvalA, 0, 0.0);
    for (int w = 0; w < layers; ++w)
      s.setAt(vStartvalA, w + 1,
              kql::Num(s.getAt(vStartvalA, w)) +
                  kql::Num(s.call(fRound, kql::Num(s.getAt(vRealweight, w)) * (stars / layers))));
    s.setAt(vStartvalA, layers, stars);

    s.set(vW, kql::Array(std::initializer_list<double>{}));
    for (int j = 0; j < layers; ++j) {
      // Defaults for every layer; preset rows override them for layers 0–7, and any further layer
      // keeps them with a zero scale.
      s.setAt(vH, j, 1.0);
      s.setAt(vW, j, 1.0);
      s.setAt(vLinInt, j, 1.0);
      s.setAt(vAnimates, j, 1.0);
      s.setAt(vRandomIiStart, j, 0.0);
      s.setAt(vAJitter, j, 0.0);
      s.setAt(vAJIntensity, j, 5.0);
      s.setAt(vAJFrequency, j, 15.0);
      s.setAt(vAdvBlendMode, j, 0.0);
      s.setAt(vScaleToZoom, j, 0.0);
      s.setAt(vPrototypeZoom, j, 0.0);
      const int end = kql::Int(s.getAt(vStartvalA, j + 1));
      for (int i = kql::Int(s.getAt(vStartvalA, j)); i < end; ++i) {
        s.setAt(vIiStartVal, i, 0.0);
        s.setAt(vHborder, i, 0.0);
        s.setAt(vWborder, i, 0.0);
        s.setAt(vSScale, i, 0.0);
        s.setAt(vSAngle, i, 0.0);
        s.setAt(vSAlpha, i, 1.0);
        s.setAt(vSColor, i, kWhite);
        s.setAt(vSIndex, i, 0.0);
        // Only layers covered by kPreset get a preset row; the others keep the defaults written
        // just above.
        if (j < static_cast<int>(std::size(kPreset))) ApplyPresetRow(s, j, i);
        const kql::Value sprite = s.getAt(vStartypes, j);
        s.setAt(vH, j, s.call(sprite_get_height, sprite));
        s.setAt(vW, j, s.call(sprite_get_width, sprite));
        // Margins use the star's own scale from the preset row, so a scale-0 star gets zero
        // margins.
        SetBorders(s, j, i, kql::Num(s.getAt(vSScale, i)));
        // The random start frame applies only where the preset turns it on (layer 3).
        if (s.getAt(vRandomIiStart, j) == 1)
          s.setAt(vIiStartVal, i, s.call(fRandom, s.call(sprite_get_number, sprite)));
        ClearViewRecords(s, i);
        s.setAt(vAJTime, j, 0.0);
        // The jitter starts at full intensity, and the jitter timer starts at 0 so the first Draw
        // draws a new value.
        s.setAt(vRandomjitter, j, s.getAt(vAJIntensity, j));
      }
    }
  }

  s.set(vTimer, 2.0);
  s.set(vBgdebug, 0.0);
  // The debug overlay is off by default; bgdebug controls the separate debug texts Draw shows.
  s.call(show_debug_overlay, kql::Bool(false));
}

// The set-up runs for every instance of the object: a further instance re-randomises the others.
KQL_EVENT_FN(kql_Object_DBobject_Create_0) {
  kql::Self s(self, other);
  // A default-made Preset supplies the built-in advanced values each time set-up runs.
  const parallax::Preset builtIn;
  for (kql::With w(s, obj::DBobject); w.next();) parallax::SetUp(s, builtIn);
}

namespace {

// An instance array read once per event and then read and written element by element in place,
// with no variable lookup per element (the arrays are the instance's own: copy-on-write is off in
// the game's options). An index past the end is the runner's index error.
class Numbers {
 public:
  Numbers(const kql::Self& s, const kql::Var& v) : array_(s.get(v)) {}
  // Converts the element to a number on each read; at() gives the raw value for calls that take
  // one.
  double operator[](int i) const { return kql::Num(*array_[i]); }
  const kql::Value& at(int i) const { return *array_[i]; }
  // Writes through the held value, so the instance's array changes with no later store.
  void set(int i, double x) const { *array_[i] = kql::Real(x); }

 private:
  kql::Value array_;
};

// The rectangle of view 0's camera.
struct View {
  double x, y, w, h;
};
View ViewZero(const kql::Self& s) {
  // __view_get with selectors 0 to 3 on view 0, in the order x, y, w, h of View.
  return {kql::Num(s.script(kql_Script___view_get, 0, 0)), kql::Num(s.script(kql_Script___view_get, 1, 0)),
          kql::Num(s.script(kql_Script___view_get, 2, 0)), kql::Num(s.script(kql_Script___view_get, 3, 0))};
}

}  // namespace

// Counts down the set-up, tracks the view, paints the background colour once, selects the blend
// mode, widens zoomed margins, draws the re-entry spans and scatters the stars once.
KQL_EVENT_FN(kql_Object_DBobject_Step_0) {
  kql::Self s(self, other);
  // Clamped at 0, so after set-up the timer equals 1 only once and then stays at 0.
  double timer = kql::Num(s.get(vTimer)) - 1;
  if (kql::Lt(timer, 0)) timer = 0;
  s.set(vTimer, timer);
  const View v = ViewZero(s);
  // Recycling starts only after the count-down and on the first step the view has moved; firstrun
  // is not set back to 1 afterwards.
  if (kql::Eq(timer, 0) && (s.get(vPvx) != v.x || s.get(vPvy) != v.y)) s.set(vFirstrun, 0.0);
  s.set(vPvx, v.x);
  s.set(vPvy, v.y);
  // Runs once per set-up, on the step the timer reaches 1, and only when room_bgcolor is off.
  if (kql::Eq(timer, 1) && s.get(vRoomBgcolor) == 0) s.script(kql_Script___background_set_colour, s.get(vBackgColor));
  s.script(kql_Script_draw_set_blend_mode, s.get(vBlendmode) == 1 ? 1 : 0);

  const Numbers startval(s, vStartvalA), startypes(s, vStartypes), pf(s, vPf), pfOffset(s, vPfOffset);
  const Numbers prototypeZoom(s, vPrototypeZoom), w(s, vW), h(s, vH), wborder(s, vWborder), hborder(s, vHborder);
  const Numbers wborderO(s, vWborderO), hborderO(s, vHborderO), starx(s, vStarx), stary(s, vStary);
  const Numbers xviewB(s, vXviewB), yviewB(s, vYviewB), wviewB(s, vWviewB), hviewB(s, vHviewB);
  const double zoom = kql::Num(s.get(vZoomfactor)), stars = kql::Num(s.get(vStars));
  double firstgenerated = kql::Num(s.get(vFirstgenerated));
  kql::Value xchange, ychange;
  bool spans = false;
  const int layers = kql::Int(s.get(vLayers));
  for (int j = 0; j < layers; ++j) {
    if (kql::Eq(startypes[j], -1)) continue;
    const int end = static_cast<int>(startval[j + 1]);
    for (int i = static_cast<int>(startval[j]); i < end; ++i) {
      const double p = pf[j] + pfOffset[i];
      // With f = zoom·(1 − p) below 1, the margin grows by (1 − f²)·2·view size, e.g. zoom 1, p
      // 0.5, view 1280 wide adds 1920; at f ≥ 1 it goes back to the _o value.
      if (kql::Eq(prototypeZoom[j], 1)) {
        const double f = zoom * (1 - p);
        wborder.set(i, wborderO[i] - std::min(0.0, (f * f - 1) * v.w * 2));
        hborder.set(i, hborderO[i] - std::min(0.0, (f * f - 1) * v.h * 2));
      }
      // A new draw is made for each star processed, and only the last pair is kept as the re-entry
      // spans Draw uses.
      xchange = s.call(fRandom, 300 + w[j] * 2);
      ychange = s.call(fRandom, 300 + h[j] * 2);
      spans = true;
      // The scatter waits for timer 0, so Draw has already filled each star's view box; a star's x
      // then becomes xview_b·(1 − p) plus a random part of the box width.
      if (kql::Lt(firstgenerated, stars - 1) && kql::Eq(timer, 0)) {
        starx.set(i, -xviewB[i] * p + xviewB[i] + kql::Num(s.call(fRandom, wviewB[i])));
        stary.set(i, -yviewB[i] * p + yviewB[i] + kql::Num(s.call(fRandom, hviewB[i])));
        // The counter carries across steps, and the scatter stops once it reaches stars − 1, e.g.
        // 249 with 250 stars.
        firstgenerated += 1;
      }
    }
  }
  // When every layer is skipped, no draw was made and the earlier spans stay.
  if (spans) {
    s.set(vXchange, xchange);
    s.set(vYchange, ychange);
  }
  s.set(vFirstgenerated, firstgenerated);
}

// The wrap area: the room less the global border on each side.
KQL_EVENT_FN(kql_Object_DBobject_Other_4) {
  kql::Self s(self, other);
  const kql::Value border = s.global(gRoomborder);
  // E.g. a room 4000 wide with a border of 500 gives a wrap width of 3000.
  s.set(vHwrap, s.builtin(vRoomHeight) - border * 2);
  s.set(vWwrap, s.builtin(vRoomWidth) - border * 2);
}

namespace {

// The four fade factors of one advanced-mode star: 1 where the layer's edge fade is off.
struct Fades {
  // Only the last star's factors outlive the Draw event, stored in the *fader fields.
  double top = 1, bottom = 1, left = 1, right = 1;
};

// Debug texts at x Vx + 100, one every 30 pixels from Vy + 120.
void DrawDebugTexts(const kql::Self& s, const View& v) {
  g_QZDrawEntries.drawSetColour(65535);
  g_QZDrawEntries.drawSetFont(font::fntHeading);  // font 1
  const kql::Value bar = kql::Text(" | ");
  const kql::Value lines[] = {
      kql::Text("X and Y position of view: ") + s.call(string, v.x) + bar + s.call(string, v.y),
      kql::Text("Sprites per layer (with weights): ") + s.call(string, s.get(vStartvalA)),
      kql::Text("Timers for jitter frequency: ") + s.call(string, s.get(vAJTime)),
      kql::Text("FPS: ") + s.call(string, s.builtin(vFps)) + kql::Text(" | FPS_REAL: ") +
          s.call(string, s.builtin(vFpsReal)),
  };
  // Texts start 120 pixels below the view's top.
  double y = v.y + 120;
  for (const kql::Value& line : lines) {
    s.call(draw_text, v.x + 100, y, s.call(string_hash_to_newline, line));
    y += 30;
  }
}

}  // namespace

// Every layer in order, every star of a layer in order: the manual pan, the star's view box, the
// compensation for a view that jumped across the wrap area, the recycling of a star the view left
// behind, then the star's draw.
KQL_EVENT_FN(kql_Object_DBobject_Draw_0) {
  kql::Self s(self, other);
  const View v = ViewZero(s);
  const kql::Value mode = s.get(vUseAdvancedMode);
  const bool advanced = mode == 1, simple = mode == 0;
  // Any non-zero manual_control counts as on; set-up turns it on in advanced mode.
  const bool manual = !(s.get(vManualControl) == 0);
  double mx = kql::Num(s.get(vManualX)), my = kql::Num(s.get(vManualY));
  // Snapshot for the whole event; Step decides when it changes.
  const bool recycling = s.get(vFirstrun) == 0;
  const double roomW = kql::Num(s.builtin(vRoomWidth)), roomH = kql::Num(s.builtin(vRoomHeight));
  const double wwrap = kql::Num(s.get(vWwrap)), hwrap = kql::Num(s.get(vHwrap));
  const kql::Value xchange = s.get(vXchange), ychange = s.get(vYchange);
  const double zoom = kql::Num(s.get(vZoomfactor)), stars = kql::Num(s.get(vStars));
  const double imageIndex = kql::Num(s.builtin(vImageIndex));
  const kql::Value interpolation = s.get(vInterpolation);

  const Numbers startval(s, vStartvalA), startypes(s, vStartypes), pf(s, vPf), pfOffset(s, vPfOffset);
  const Numbers wborder(s, vWborder), hborder(s, vHborder), starx(s, vStarx), stary(s, vStary);
  const Numbers xviewB(s, vXviewB), yviewB(s, vYviewB), wviewB(s, vWviewB), hviewB(s, vHviewB);
  const Numbers prevx(s, vPrevxview), prevy(s, vPrevyview);
  const int layers = kql::Int(s.get(vLayers));
  Fades fades;
  bool faded = false, zeroed = false;
  for (int j = 0; j < layers; ++j) {
    if (advanced) {
      // Each layer sets its own blend mode and interpolation before drawing; the end of the layer
      // loop restores them.
      s.script(kql_Script_draw_set_blend_mode, s.getAt(vAdvBlendMode, j) == 1 ? 1 : 0);
      s.script(kql_Script_texture_set_interpolation, s.getAt(vLinInt, j));
    }
    const int sprite = static_cast<int>(startypes[j]);
    // A skipped layer still updates the previous-view records of its stars below.
    const bool drawn = !kql::Eq(startypes[j], -1);
    const int end = static_cast<int>(startval[j + 1]);
    for (int i = static_cast<int>(startval[j]); i < end; ++i) {
      if (drawn) {
        const double p = pf[j] + pfOffset[i];
        // Without manual control the pan values are forced to 0 and stored back after the loop.
        if (!manual) {
          mx = my = 0;
          zeroed = true;
        }
        // The manual pan moves a star by (1 − p) of the pan, so p = 1 stars ignore it.
        double sx = (starx[i] + mx) - mx * p, sy = (stary[i] + my) - my * p;
        // The star's box is the view widened by its margin scaled by (1 + p), e.g. view 1280,
        // margin 20, p 0.5 gives width 1340 and a left edge 30 pixels left of the view.
        const double wb = v.w + 2 * wborder[i] + 2 * wborder[i] * p;
        const double hb = v.h + 2 * hborder[i] + 2 * hborder[i] * p;
        const double xb = v.x - wborder[i] - wborder[i] * p;
        const double yb = v.y - hborder[i] - hborder[i] * p;
        wviewB.set(i, wb);
        hviewB.set(i, hb);
        xviewB.set(i, xb);
        yviewB.set(i, yb);
        // A jump across the wrap area: the star keeps its place on the screen.
        const double dx = xb - prevx[i], dy = yb - prevy[i];
        if (kql::Lt(dx, -0.5 * roomW)) sx = (sx - wwrap) + wwrap * p;
        if (kql::Gt(dx, 0.5 * roomW)) sx = (sx + wwrap) - wwrap * p;
        if (kql::Lt(dy, -0.5 * roomH)) sy = (sy - hwrap) + hwrap * p;
        if (kql::Gt(dy, 0.5 * roomH)) sy = (sy + hwrap) - hwrap * p;
        if (recycling) {
          // A star the moving view left behind re-enters beyond the box edge ahead of the motion.
          const double left = xb - xb * p, top = yb - yb * p;
          // A wrap jump is excluded, so the shift above is not followed by a re-entry in the same
          // frame.
          const bool xJump = kql::Gt(std::fabs(dx) - 0.5 * roomW, g_KQLMathEpsilon);
          const bool yJump = kql::Gt(std::fabs(dy) - 0.5 * roomH, g_KQLMathEpsilon);
          auto rnd = [&s](const kql::Value& x) { return kql::Num(s.call(fRandom, x)); };
          // The star goes to `at` along the motion, then to a random place across the box.
          auto reenter = [&](double& along, double at, double& across, double from, double span) {
            along = at;
            across = from + rnd(kql::Real(span));
          };
          // When the view moves right and the star falls off the left edge, it re-enters up to
          // xchange pixels past the right edge at a random height within the box.
          if (kql::Gt(xb, prevx[i]) && kql::Lt(sx, left) && !xJump) reenter(sx, left + wb + rnd(xchange), sy, top, hb);
          if (kql::Lt(xb, prevx[i]) && kql::Gt(sx, left + wb) && !xJump) reenter(sx, left - rnd(xchange), sy, top, hb);
          if (kql::Gt(yb, prevy[i]) && kql::Lt(sy, top) && !yJump) reenter(sy, top + hb + rnd(ychange), sx, left, wb);
          if (kql::Lt(yb, prevy[i]) && kql::Gt(sy, top + hb) && !yJump) reenter(sy, top - rnd(ychange), sx, left, wb);
        }
        // Stored positions include the wrap shift and any re-entry, so the next frame starts from
        // them.
        starx.set(i, sx);
        stary.set(i, sy);
        const auto f = [](double d) { return static_cast<float>(d); };
        if (simple) {
          const float scale = f(kql::Num(s.getAt(vRandscale, i)));
          // The frame is the star's start frame plus the instance's image_index, so all stars
          // animate together from different offsets.
          g_QZDrawEntries.drawSpriteExt(self, sprite, static_cast<int>(kql::Num(s.getAt(vIistart, i)) + imageIndex),
                                        f(xb * p + sx), f(yb * p + sy), scale, scale, f(kql::Num(s.getAt(vRot, i))),
                                        static_cast<int>(kql::Num(s.getAt(vRandcolor, i))),
                                        f(kql::Num(s.getAt(vRandalpha, i))));
        } else if (advanced) {
          // An active fade gives (distance/extent)^strength, e.g. 0.9 of the view height with
          // strength 20 gives about 0.12, so stars fade sharply near the edge.
          auto fade = [&](const kql::Var& on, double base, double extent) {
            if (!(s.getAt(on, j) == 1)) return 1.0;
            return std::pow(base / extent, kql::Num(s.getAt(vFadestrength, j)));
          };
          const double box = kql::Num(s.getAt(vFadeboxoffset, j));
          const double xo = kql::Num(s.getAt(vFadexoffset, j)), yo = kql::Num(s.getAt(vFadeyoffset, j));
          // Star position relative to the view's top-left corner, taking the layer's parallax into
          // account.
          const double ry = v.y * p - v.y + sy, rx = v.x * p - v.x + sx;
          fades.top = fade(vTopfade, box - yo + ry, v.h);
          fades.bottom = fade(vBottomfade, box + yo + v.h - ry, v.h);
          fades.left = fade(vLeftfade, box - xo + rx, v.w);
          fades.right = fade(vRightfade, box + xo + v.w - rx, v.w);
          faded = true;
          // The layer timer drops by 1/stars for each of its stars; once it falls below 0 it
          // resets to room_speed/frequency and a new jitter offset up to the intensity is drawn.
          double time = kql::Num(s.getAt(vAJTime, j)) - 1 / stars;
          s.setAt(vAJTime, j, time);
          if (kql::Lt(time, 0)) {
            s.setAt(vAJTime, j, kql::Num(s.builtin(vRoomSpeed)) / kql::Num(s.getAt(vAJFrequency, j)));
            s.setAt(vRandomjitter, j, s.call(irandom, std::trunc(kql::Num(s.getAt(vAJIntensity, j)))));
          }
          const double alpha = kql::Num(s.getAt(vSAlpha, i));
          // Stars whose alpha times the top and bottom fades falls below alpha_clamping (0.01 in
          // advanced mode) are not drawn; the left and right fades do not count in this test.
          if (!kql::Lt(alpha * fades.top * fades.bottom, kql::Num(s.get(vAlphaClamping)))) {
            const double frame = kql::Num(s.getAt(vSIndex, i)) +
                                 kql::Num(s.getAt(vAJitter, j)) * kql::Num(s.getAt(vRandomjitter, j)) +
                                 kql::Num(s.getAt(vIiStartVal, i)) + kql::Num(s.getAt(vAnimates, j)) * imageIndex;
            // With zoom 1 this reduces to xb·p + sx, the same as simple mode; a larger zoom
            // spreads stars about the box centre and by (1 − p).
            const double x = xb * p + zoom * sx - (zoom - 1) * xb * (1 - p) - (zoom - 1) * 0.5 * wb;
            const double y = yb * p + zoom * sy - (zoom - 1) * yb * (1 - p) - (zoom - 1) * 0.5 * hb;
            const double sScale = kql::Num(s.getAt(vSScale, i));
            // Only layers with scale_to_zoom set grow with zoom, e.g. scale 1 at zoom 2 becomes 2.
            const float scale = f(sScale + (zoom - 1) * sScale * kql::Num(s.getAt(vScaleToZoom, j)));
            g_QZDrawEntries.drawSpriteExt(self, sprite, static_cast<int>(frame), f(x), f(y), scale, scale,
                                          f(kql::Num(s.getAt(vSAngle, i))),
                                          static_cast<int>(kql::Num(s.getAt(vSColor, i))),
                                          f(alpha * fades.top * fades.bottom * fades.left * fades.right));
          }
        }
      }
      // The records include the manual pan, so a pan change alone reads as view motion in the next
      // frame's recycling.
      prevx.set(i, xviewB[i] + mx);
      prevy.set(i, yviewB[i] + my);
    }
    if (advanced) {
      // Restores the instance-wide interpolation only when the layer changed it.
      if (s.getAt(vLinInt, j) != interpolation) s.script(kql_Script_texture_set_interpolation, interpolation);
      if (s.getAt(vAdvBlendMode, j) == 1) s.script(kql_Script_draw_set_blend_mode, 0);
    }
  }
  // Stores the zeroed pan only when some star was drawn without manual control.
  if (zeroed) {
    s.set(vManualX, mx);
    s.set(vManualY, my);
  }
  if (faded) {
    s.set(vTopfader, fades.top);
    s.set(vBottomfader, fades.bottom);
    s.set(vLeftfader, fades.left);
    s.set(vRightfader, fades.right);
  }
  // Restores the normal blend mode Step set when the instance-wide mode is 1.
  if (s.get(vBlendmode) == 1) s.script(kql_Script_draw_set_blend_mode, 0);
  if (s.get(vBgdebug) == 1) DrawDebugTexts(s, v);
}
