// Fabric sources of the overlay materials. `st` runs along a polyline (s)
// and across it (t); on areas it spans the polygon's extent.

export const FLOW_LINE_SHADER = `
czm_material czm_getMaterial(czm_materialInput materialInput) {
  czm_material material = czm_getDefaultMaterial(materialInput);
  vec2 st = materialInput.st;
  float p = fract(st.s * repeat - time);
  float head;
  float tail;
  if (mode > 1.5) {
    head = smoothstep(0.0, 0.025, p) * (1.0 - smoothstep(0.07, 0.14, p));
    tail = smoothstep(0.04, 0.18, p) * (1.0 - smoothstep(0.18, 0.82, p));
  } else if (mode > 0.5) {
    head = smoothstep(0.0, 0.035, p) * (1.0 - smoothstep(0.48, 0.54, p));
    tail = 0.0;
  } else {
    head = smoothstep(0.0, 0.06, p) * (1.0 - smoothstep(0.16, 0.36, p));
    tail = smoothstep(0.06, 0.42, p) * (1.0 - smoothstep(0.42, 0.96, p));
  }
  float centre = 1.0 - smoothstep(0.28, 0.5, abs(st.t - 0.5));
  float energy = clamp(head * intensity + tail * 0.38, 0.0, 1.0) * centre;
  vec4 mixed = mix(trailColor, color, energy);
  material.diffuse = mixed.rgb;
  material.emission = color.rgb * energy * 0.55;
  material.alpha = mixed.a * clamp(0.26 + energy, 0.0, 1.0);
  return material;
}
`;

export const AREA_RIPPLE_SHADER = `
czm_material czm_getMaterial(czm_materialInput materialInput) {
  czm_material material = czm_getDefaultMaterial(materialInput);
  float r = length(materialInput.st - vec2(0.5)) * 1.42;
  float ph = fract(r * repeat - time);
  float ring = smoothstep(0.0, 0.055, ph) * (1.0 - smoothstep(0.055, 0.19, ph));
  float fade = 1.0 - smoothstep(0.72, 1.02, r);
  float energy = ring * fade * intensity;
  material.diffuse = mix(fillColor.rgb, rippleColor.rgb, clamp(energy, 0.0, 1.0));
  material.emission = rippleColor.rgb * energy * 0.38;
  material.alpha = clamp(fillColor.a * 0.78 + rippleColor.a * energy * 0.62, 0.0, 1.0);
  return material;
}
`;

export const FEATHER_AREA_SHADER = `
czm_material czm_getMaterial(czm_materialInput materialInput) {
  czm_material material = czm_getDefaultMaterial(materialInput);
  float r = length(materialInput.st - vec2(0.5)) * 1.36;
  float centre = 1.0 - smoothstep(0.0, falloff, r);
  float soft = 1.0 - smoothstep(falloff * 0.25, 1.0, r);
  vec4 mixed = mix(edgeColor, fillColor, clamp(centre + soft * 0.18, 0.0, 1.0));
  material.diffuse = mixed.rgb;
  material.emission = mixed.rgb * 0.05;
  material.alpha = mixed.a * clamp(centre * 0.9 + soft * 0.22, 0.0, 1.0);
  return material;
}
`;

export const VISUAL_WATER_SHADER = `
float skyloomWave(vec2 p, float t) {
  float a = sin(6.28318 * (p.x + 0.72 * t));
  float b = sin(6.28318 * (1.37 * p.y - 0.48 * t));
  float c = sin(6.28318 * (0.72 * (p.x + p.y) + 0.34 * t));
  return (0.42 * a + 0.34 * b + 0.24 * c) * 0.5 + 0.5;
}
czm_material czm_getMaterial(czm_materialInput materialInput) {
  czm_material material = czm_getDefaultMaterial(materialInput);
  vec2 st = materialInput.st;
  float w = skyloomWave(st * waveScale, time);
  float glint = smoothstep(0.72, 0.98, w) * 0.32;
  float depth = smoothstep(0.0, 1.0, st.y);
  vec4 base = mix(deepColor, shallowColor, 0.22 + 0.18 * depth + 0.16 * w);
  material.diffuse = mix(base.rgb, highlightColor.rgb, glint);
  material.emission = highlightColor.rgb * glint * 0.16;
  material.alpha = clamp(base.a + glint * highlightColor.a, 0.0, 0.76);
  return material;
}
`;
