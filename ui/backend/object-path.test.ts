import { describe, expect, it } from 'vitest';
import { objectPath, sanitiseFileName } from './object-path';

describe('sanitiseFileName', () => {
  it.each([
    ['relatório final (1).pdf', 'relat_rio_final__1_.pdf'],
    ['😀.png', '__.png'],
    ['..hidden__x-1.TXT', '..hidden__x-1.TXT'],
    ['../../etc/passwd', '.._.._etc_passwd'],
    ['', ''],
  ])('%s → %s', (name, expected) => {
    expect(sanitiseFileName(name)).toBe(expected);
    expect(sanitiseFileName(name)).toHaveLength(name.length);
  });
});

it('builds the object path from folder, owner, uuid and sanitised name', () => {
  expect(objectPath('attachments', 'c1', 'relatório final (1).pdf', 'u-u')).toBe('attachments/c1/u-u-relat_rio_final__1_.pdf');
});
