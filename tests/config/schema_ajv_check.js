// Validates the generated settings schema with ajv (draft 2020-12, strict
// mode) and reports, for each named instance, whether the schema accepts it.
//
//   node schema_ajv_check.js NODE_MODULES SCHEMA.json INSTANCES.json
//
// INSTANCES.json is a list of {"name", "instance"}; the report on stdout is
// {"results": [{"name", "valid", "errors"}]}. A schema that ajv refuses ends
// the script with status 1 and ajv's message on stderr.
'use strict';
const fs = require('fs');
const path = require('path');

const [modules, schemaFile, instancesFile] = process.argv.slice(2);
const Ajv2020 = require(path.join(modules, 'ajv/dist/2020')).default;

// Strict in everything but strictTypes, a lint beyond the draft: a grid size
// ("auto" or a count) keeps its bounds beside an "anyOf" whose alternatives
// bring the types, and bounds only ever apply to numbers.
const ajv = new Ajv2020({strict: true, strictTypes: false, allErrors: true});

// Our extension keywords: annotations for the settings window, each checked
// for the kind of value it must hold.
const text = {type: 'string'};
const texts = {type: 'array', items: {type: 'string'}};
const mark = {const: true};
ajv.addVocabulary([
  {keyword: 'x-category', metaSchema: text},
  {keyword: 'x-group', metaSchema: text},
  {keyword: 'x-keywords', metaSchema: texts},
  {keyword: 'x-step', metaSchema: {type: 'number', exclusiveMinimum: 0}},
  {keyword: 'x-unit', metaSchema: text},
  {keyword: 'x-placeholder', metaSchema: text},
  {keyword: 'x-platforms', metaSchema: {type: 'array', items: {enum: ['macos', 'linux', 'windows']}}},
  {keyword: 'x-control',
   metaSchema: {enum: ['slider', 'binding', 'auto-integer', 'font-families', 'theme', 'shell', 'ai-model']}},
  {keyword: 'x-manual', metaSchema: {type: 'number'}},
  {keyword: 'x-local', metaSchema: mark},
  {keyword: 'x-hidden', metaSchema: mark},
  {keyword: 'x-ai', metaSchema: mark},
]);

// The number formats, with the ranges of the values they name.
const whole = (max) => (n) => Number.isInteger(n) && n >= 0 && n <= max;
ajv.addFormat('uint8', {type: 'number', validate: whole(255)});
ajv.addFormat('uint16', {type: 'number', validate: whole(65535)});
ajv.addFormat('uint32', {type: 'number', validate: whole(4294967295)});
ajv.addFormat('float', {type: 'number', validate: (n) => Number.isFinite(n) && Math.abs(n) <= 3.4028234663852886e38});

const schema = JSON.parse(fs.readFileSync(schemaFile, 'utf8'));
let validate;
try {
  validate = ajv.compile(schema);
} catch (error) {
  process.stderr.write(`schema refused: ${error.message}\n`);
  process.exit(1);
}
const instances = JSON.parse(fs.readFileSync(instancesFile, 'utf8'));
const results = instances.map(({name, instance}) => {
  const valid = validate(instance);
  return {name, valid, errors: valid ? [] : validate.errors.map((e) => `${e.instancePath} ${e.message}`)};
});
process.stdout.write(JSON.stringify({results}));
