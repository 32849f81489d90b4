import { describe, expect, it } from 'vitest';
import {
  blogPostBody,
  contractBody,
  mapKeysBody,
  newBlogPostBody,
  newReviewBody,
  newSubcategoryBody,
  parsePaymentAmount,
  parseRate,
  parseStationRate,
  paymentBody,
  pictureSource,
  popularServiceBody,
  reviewBody,
  sitePageBody,
  statusBody,
  subcategoryBody,
} from './adminForms';
import { SERVICE_ICONS, serviceIcon } from './serviceIcons';

const NOW = new Date('2026-12-14T09:30:00.000Z');

describe('commission rates', () => {
  it.each([
    ['5', 5],
    [' 12.75 ', 12.75],
    ['0', 0],
    ['100', 100],
    ['', null],
    ['   ', null],
    ['-0.01', null],
    ['100.01', null],
    ['abc', null],
    ['Infinity', null],
    ['5,5', null],
  ])('the global rate %j reads as %j', (text, rate) => {
    expect(parseRate(text)).toBe(rate);
  });

  it.each([
    ['', { rate: null }],
    ['  ', { rate: null }],
    ['7.5', { rate: 7.5 }],
    ['0', { rate: 0 }],
    ['150', null],
    ['x', null],
  ])('a station rate %j gives %j', (text, parsed) => {
    expect(parseStationRate(text)).toEqual(parsed);
  });
});

describe('payments', () => {
  it.each([
    ['1500', 1500],
    [' 1500 ', 1500],
    ['9007199254740991', 9007199254740991],
    ['1500.50', null],
    ['1500,50', null],
    ['-3', null],
    ['0', null],
    ['000', null],
    ['', null],
    ['1 500', null],
    ['9007199254740993', null],
    ['1e3', null],
  ])('the amount %j reads as %j', (answer, amount) => {
    expect(parsePaymentAmount(answer)).toBe(amount);
  });

  it('sends the trimmed reference, leaves an empty note out and stamps the moment', () => {
    expect(paymentBody({ serviceId: 's1', amountRub: 1500, externalRef: ' PP-77 ', note: '  ' }, NOW)).toEqual({
      serviceId: 's1',
      amountRub: 1500,
      externalRef: 'PP-77',
      paidAt: '2026-12-14T09:30:00.000Z',
    });
    expect(paymentBody({ serviceId: 's1', amountRub: 1, externalRef: 'PP-78', note: 'за ноябрь' }, NOW)).toMatchObject({ note: 'за ноябрь' });
  });
});

describe('station and contract changes', () => {
  it.each([
    ['SUSPEND', ' долги ', { action: 'SUSPEND', reason: 'долги' }],
    ['SUSPEND', '', { action: 'SUSPEND' }],
    ['RESTORE', 'ignored', { action: 'RESTORE' }],
  ] as const)('%s with reason %j', (action, reason, body) => {
    expect(statusBody(action, reason)).toEqual(body);
  });

  it.each([
    ['APPROVED', '', { contractStatus: 'APPROVED' }],
    ['REJECTED', 'Д-1', { contractStatus: 'REJECTED' }],
    ['SIGNED', ' Д-17 ', { contractStatus: 'SIGNED', contractNumber: 'Д-17', contractSignedAt: NOW.toISOString() }],
    ['SIGNED', '', { contractStatus: 'SIGNED', contractSignedAt: NOW.toISOString() }],
  ])('%s with number %j', (status, number, body) => {
    expect(contractBody(status, number, NOW)).toEqual(body);
  });
});

describe('map keys', () => {
  it.each([
    ['', '', null],
    ['  ', '\t', null],
    [' geo-1 ', '', { geocoderKey: 'geo-1' }],
    ['', 'maps-1', { mapsBrowserKey: 'maps-1' }],
    ['geo-1', 'maps-1', { geocoderKey: 'geo-1', mapsBrowserKey: 'maps-1' }],
  ])('typed %j and %j send %j', (geocoder, maps, body) => {
    expect(mapKeysBody(geocoder, maps)).toEqual(body);
  });
});

describe('site content bodies', () => {
  const page = {
    title: ' О нас ',
    eyebrow: '',
    summary: '  Кратко  ',
    content: '## Раздел\n\nТекст ',
    ctaLabel: ' ',
    ctaHref: ' /services ',
    secondaryLabel: 'Контакты',
    secondaryHref: '',
    sortOrder: 'abc',
  };

  it('sends a page with its title and content as typed, the rest trimmed or null', () => {
    expect(sitePageBody(page)).toEqual({
      title: ' О нас ',
      eyebrow: null,
      summary: 'Кратко',
      content: '## Раздел\n\nТекст ',
      ctaLabel: null,
      ctaHref: '/services',
      secondaryLabel: 'Контакты',
      secondaryHref: null,
      sortOrder: 0,
    });
  });

  it.each([
    ['12', 12],
    ['', 0],
    ['abc', 0],
    [' 7 ', 7],
    ['-2', -2],
  ])('an order field %j is sent as %j', (text, order) => {
    expect(popularServiceBody({ title: 'Шиномонтаж', price: 'от 1 500 ₽', sortOrder: text, iconKey: 'tires' }).sortOrder).toBe(order);
    expect(subcategoryBody({ title: 'x', searchTerms: '', sortOrder: text }).sortOrder).toBe(order);
    expect(reviewBody({ name: 'a', car: 'b', rating: '4', text: 't', sortOrder: text }).sortOrder).toBe(order);
  });

  it.each([
    ['', 5],
    ['  ', 5],
    ['abc', 5],
    ['4', 4],
    ['0', 0],
  ])('a review rating %j is sent as %j', (text, rating) => {
    expect(reviewBody({ name: 'a', car: 'b', rating: text, text: 't', sortOrder: '1' }).rating).toBe(rating);
  });

  it('sends a subcategory with its keywords trimmed or null', () => {
    expect(subcategoryBody({ title: 'Замена колодок', searchTerms: ' скрип, тормоза ', sortOrder: '3' })).toEqual({
      title: 'Замена колодок',
      searchTerms: 'скрип, тормоза',
      sortOrder: 3,
    });
    expect(subcategoryBody({ title: 'x', searchTerms: '  ', sortOrder: '3' }).searchTerms).toBeNull();
  });

  it.each([
    ['', null],
    [' a ', null],
    ['  ab ', { title: 'ab', sortOrder: 100, active: true }],
  ])('a new subcategory titled %j sends %j', (title, body) => {
    expect(newSubcategoryBody(title)).toEqual(body);
  });

  it.each([
    ['', false],
    ['   ', false],
    [' zamena-masla ', true],
  ])('an article slug %j is sent: %s', (slug, sent) => {
    const body = blogPostBody({ title: 'T', slug, excerpt: 'E', content: 'C', sortOrder: '2' });
    expect('slug' in body).toBe(sent);
    if (sent) expect(body).toMatchObject({ slug: 'zamena-masla' });
  });

  it('makes a new article from the answers, the description standing in for an empty text', () => {
    expect(newBlogPostBody({ title: 'Новость', excerpt: 'Кратко', content: '  ' }, 3, NOW)).toEqual({
      title: 'Новость',
      excerpt: 'Кратко',
      content: 'Кратко',
      publishedAt: NOW.toISOString(),
      sortOrder: 4,
      active: true,
    });
    expect(newBlogPostBody({ title: '', excerpt: 'Кратко', content: 'x' }, 0, NOW)).toBeNull();
    expect(newBlogPostBody({ title: 'T', excerpt: ' ', content: 'x' }, 0, NOW)).toBeNull();
  });

  it('makes a new review verified and shown with rating 5, and none from an empty answer', () => {
    expect(newReviewBody({ name: 'Ирина', car: 'Kia Rio', text: 'Спасибо' }, 2)).toEqual({
      name: 'Ирина',
      car: 'Kia Rio',
      rating: 5,
      text: 'Спасибо',
      verified: true,
      active: true,
      sortOrder: 3,
    });
    expect(newReviewBody({ name: 'Ирина', car: '', text: 'Спасибо' }, 2)).toBeNull();
  });
});

describe('pictures and icons', () => {
  it.each([
    ['/uploads/s1.jpg', { relayed: '/uploads/s1.jpg' }],
    ['https://cdn.example.ru/a.png', { address: 'https://cdn.example.ru/a.png' }],
    ['/images/a.png', { address: '/images/a.png' }],
    ['', null],
    [null, null],
  ])('%j shows from %j', (path, source) => {
    expect(pictureSource(path)).toEqual(source);
  });

  it('holds thirty distinct keys and draws the wrench for an unknown one', () => {
    expect(new Set(SERVICE_ICONS.map((icon) => icon.key)).size).toBe(30);
    expect(serviceIcon('tires').label).toBe('Шины');
    for (const key of ['nope', '', null, undefined]) {
      expect(serviceIcon(key)).toMatchObject({ key: 'wrench', label: 'Ремонт' });
    }
  });
});
