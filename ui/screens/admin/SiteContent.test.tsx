import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MAX_FORM_FILE_BYTES } from '../../core';
import { CONTRACT, lastBody, ok, openPanel, POPULAR, POST, REVIEW, SITE_PAGE, STATION } from './adminFixture';

vi.mock('./documentAddress', () => ({ replaceDocumentAddress: vi.fn() }));

const section = (name: string) => screen.getByRole('region', { name });
const panelLine = () => screen.getByRole('main').lastElementChild as HTMLElement;

afterEach(() => vi.restoreAllMocks());

describe('site content cards', { timeout: 20_000 }, () => {
  it('saves a page with an empty eyebrow as null and the update time in Moscow time', async () => {
    const bridge = await openPanel({ 'PATCH /admin/site-pages/p1': ok({ ok: true }) });
    const pages = section('Страницы сайта');
    await within(pages).findByDisplayValue('Кто мы');
    expect(within(pages).getByText('1 опубликовано')).toHaveClass('badge');
    expect(within(pages).getByText('Обновлено 01.12.2026, 12:00')).toBeInTheDocument();
    expect(within(pages).getByRole('link', { name: 'Открыть страницу →' })).toHaveAttribute('href', '/about');
    fireEvent.change(within(pages).getByLabelText('Метка над заголовком'), { target: { value: '   ' } });
    fireEvent.change(within(pages).getByLabelText('Порядок'), { target: { value: '3' } });
    await userEvent.click(within(pages).getByRole('button', { name: 'Сохранить страницу' }));
    await waitFor(() => expect(panelLine()).toHaveTextContent('Страница сохранена'));
    expect(lastBody(bridge, 'PATCH /admin/site-pages/p1')).toEqual({
      title: 'О сервисе',
      eyebrow: null,
      summary: 'Кратко',
      content: 'Текст',
      ctaLabel: 'Каталог',
      ctaHref: '/services',
      secondaryLabel: null,
      secondaryHref: null,
      sortOrder: 3,
    });
  });

  it('sends an unreadable order as 0 and the chosen icon', async () => {
    const bridge = await openPanel({ 'PATCH /admin/popular-services/ps1': ok({ ok: true }) });
    const services = section('Популярные услуги');
    const card = (await within(services).findByDisplayValue('Шиномонтаж')).closest('article') as HTMLElement;
    fireEvent.change(within(card).getByLabelText('№'), { target: { value: 'abc' } });
    await userEvent.click(within(card).getByRole('button', { name: /Иконка услуги/ }));
    await userEvent.click(within(card).getByRole('option', { name: 'Свет' }));
    expect(within(card).queryByRole('listbox')).toBeNull();
    // The card's own button comes before those of its work subcategories.
    await userEvent.click(within(card).getAllByRole('button', { name: 'Сохранить' })[0]);
    await waitFor(() => expect(panelLine()).toHaveTextContent('Услуга сохранена'));
    expect(lastBody(bridge, 'PATCH /admin/popular-services/ps1')).toEqual({ title: 'Шиномонтаж', price: 'от 1 500 ₽', sortOrder: 0, iconKey: 'lights' });
  });

  it('saves a review with an empty rating as 5', async () => {
    const bridge = await openPanel({ 'PATCH /admin/homepage-reviews/r1': ok({ ok: true }) });
    const reviews = section('Последние отзывы');
    fireEvent.change(await within(reviews).findByLabelText('Рейтинг'), { target: { value: '' } });
    await userEvent.click(within(reviews).getByRole('button', { name: 'Сохранить' }));
    await waitFor(() => expect(panelLine()).toHaveTextContent('Отзыв сохранён'));
    expect(lastBody(bridge, 'PATCH /admin/homepage-reviews/r1')).toEqual({ name: 'Ирина', car: 'Kia Rio', rating: 5, text: 'Спасибо', sortOrder: 1 });
  });

  it('leaves an empty slug out of an article and starts its text with the description', async () => {
    const bridge = await openPanel({ 'PATCH /admin/blog-posts/b1': ok({ ok: true }) });
    const blog = section('Новости и блог');
    expect(await within(blog).findByLabelText('Полный текст статьи')).toHaveValue('Когда менять');
    expect(within(blog).getByRole('link', { name: 'Открыть →' })).toHaveAttribute('href', '/blog/zimnie-shiny');
    fireEvent.change(within(blog).getByLabelText('slug страницы'), { target: { value: '' } });
    await userEvent.click(within(blog).getByRole('button', { name: 'Сохранить' }));
    await waitFor(() => expect(panelLine()).toHaveTextContent('Статья сохранена'));
    expect(lastBody(bridge, 'PATCH /admin/blog-posts/b1')).toEqual({
      title: 'Зимние шины',
      excerpt: 'Когда менять',
      content: 'Когда менять',
      sortOrder: 1,
    });
  });

  it.each([
    ['Страницы сайта', 'Опубликована', 'PATCH /admin/site-pages/p1', { active: false }, 'Страница сохранена'],
    ['Популярные услуги', 'Показывать', 'PATCH /admin/popular-services/ps1', { active: false }, 'Услуга сохранена'],
    ['Популярные услуги', 'Активна', 'PATCH /admin/service-subcategories/sc1', { active: false }, 'Подкатегория сохранена'],
    ['Новости и блог', 'Опубликована', 'PATCH /admin/blog-posts/b1', { active: false }, 'Статья сохранена'],
    ['Последние отзывы', 'Показывать', 'PATCH /admin/homepage-reviews/r1', { active: false }, 'Отзыв сохранён'],
    ['Последние отзывы', 'Проверенный', 'PATCH /admin/homepage-reviews/r1', { verified: false }, 'Отзыв сохранён'],
  ])('%s: the box "%s" saves at once', async (name, box, call, body, message) => {
    const bridge = await openPanel({ [call]: ok({ ok: true }) });
    const area = section(name);
    await userEvent.click(await within(area).findByRole('checkbox', { name: box }));
    await waitFor(() => expect(panelLine()).toHaveTextContent(message));
    expect(lastBody(bridge, call)).toEqual(body);
  });
});

describe('adding and deleting site content', { timeout: 20_000 }, () => {
  it('adds a service and puts the creation row back to its starting values', async () => {
    const bridge = await openPanel({ 'POST /admin/popular-services': ok({ id: 'ps2' }) });
    const services = section('Популярные услуги');
    await userEvent.type(within(services).getByPlaceholderText('Название услуги'), 'Развал');
    await userEvent.type(within(services).getByPlaceholderText('Цена, например от 1 500 ₽'), 'от 2 000 ₽');
    await userEvent.click(within(services).getByRole('button', { name: 'Добавить' }));
    await waitFor(() => expect(panelLine()).toHaveTextContent('Услуга добавлена'));
    expect(lastBody(bridge, 'POST /admin/popular-services')).toEqual({
      title: 'Развал',
      price: 'от 2 000 ₽',
      sortOrder: 100,
      iconKey: 'wrench',
      active: true,
    });
    expect(within(services).getByPlaceholderText('Название услуги')).toHaveValue('');
    expect(within(services).getByPlaceholderText('Порядок')).toHaveValue(100);
  });

  it.each([
    [' x ', false],
    [' Замена колодок ', true],
  ])('adds the work %j only from 2 characters', async (title, sent) => {
    const bridge = await openPanel({ 'POST /admin/popular-services/ps1/subcategories': ok({ id: 'sc2' }) });
    const services = section('Популярные услуги');
    await userEvent.type(await within(services).findByPlaceholderText('Например: Замена передних колодок'), title);
    await userEvent.click(within(services).getByRole('button', { name: 'Добавить работу' }));
    if (sent) {
      await waitFor(() => expect(panelLine()).toHaveTextContent('Подкатегория добавлена'));
      expect(lastBody(bridge, 'POST /admin/popular-services/ps1/subcategories')).toEqual({ title: 'Замена колодок', sortOrder: 100, active: true });
      expect(within(services).getByPlaceholderText('Например: Замена передних колодок')).toHaveValue('');
    } else {
      expect(bridge.paths()).not.toContain('POST /admin/popular-services/ps1/subcategories');
    }
  });

  it.each([
    ['Популярные услуги', 'Удалить услугу?', 'DELETE /admin/popular-services/ps1', 0, 'Услуга удалена'],
    ['Популярные услуги', 'Удалить подкатегорию работы? Цены СТО по ней тоже будут удалены.', 'DELETE /admin/service-subcategories/sc1', 1, 'Подкатегория удалена'],
    ['Новости и блог', 'Удалить статью?', 'DELETE /admin/blog-posts/b1', 0, 'Статья удалена'],
    ['Последние отзывы', 'Удалить отзыв?', 'DELETE /admin/homepage-reviews/r1', 0, 'Отзыв удалён'],
  ])('%s: deletes after "%s"', async (name, question, call, index, message) => {
    const bridge = await openPanel({ [call]: { status: 204 } });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    const area = section(name);
    await within(area).findAllByRole('button', { name: 'Удалить' });
    await userEvent.click(within(area).getAllByRole('button', { name: 'Удалить' })[index]);
    expect(confirm).toHaveBeenLastCalledWith(question);
    expect(bridge.paths()).not.toContain(call);
    await userEvent.click(within(area).getAllByRole('button', { name: 'Удалить' })[index]);
    await waitFor(() => expect(panelLine()).toHaveTextContent(message));
    expect(bridge.paths()).toContain(call);
  });

  it('adds an article from three answers', async () => {
    const bridge = await openPanel({ 'POST /admin/blog-posts': ok({ id: 'b2' }) });
    const prompt = vi.spyOn(window, 'prompt').mockReturnValueOnce('Новость').mockReturnValueOnce('Кратко').mockReturnValueOnce('  ');
    await userEvent.click(within(section('Новости и блог')).getByRole('button', { name: 'Добавить статью' }));
    await waitFor(() => expect(panelLine()).toHaveTextContent('Новость добавлена'));
    expect(prompt).toHaveBeenLastCalledWith('Полный текст новости', 'Кратко');
    expect(lastBody(bridge, 'POST /admin/blog-posts')).toEqual({
      title: 'Новость',
      excerpt: 'Кратко',
      content: 'Кратко',
      publishedAt: expect.any(String),
      sortOrder: 2,
      active: true,
    });
  });

  it('adds no review when an answer is empty', async () => {
    const bridge = await openPanel();
    vi.spyOn(window, 'prompt').mockReturnValueOnce('Ирина').mockReturnValueOnce('');
    await userEvent.click(within(section('Последние отзывы')).getByRole('button', { name: 'Добавить отзыв' }));
    expect(bridge.paths()).not.toContain('POST /admin/homepage-reviews');
  });
});

describe('pictures and icons of the cards', { timeout: 20_000 }, () => {
  it('shows the wrench and "Ремонт" for an unknown key, and marks the current key in the grid', async () => {
    await openPanel({ 'GET /admin/popular-services': ok([{ ...POPULAR, iconKey: 'rocket' }]) });
    const services = section('Популярные услуги');
    const card = (await within(services).findByDisplayValue('Шиномонтаж')).closest('article') as HTMLElement;
    const picker = within(card).getByRole('button', { name: /Иконка услуги/ });
    expect(picker).toHaveTextContent('Ремонт');
    await userEvent.click(picker);
    const options = within(card).getAllByRole('option');
    expect(options).toHaveLength(30);
    expect(options.filter((option) => option.classList.contains('selected')).map((option) => option.textContent)).toEqual(['Ремонт']);
  });

  it('uploads a chosen picture at once and sends none above 12 MiB', async () => {
    const bridge = await openPanel({ 'POST /admin/popular-services/ps1/image': ok({ imagePath: '/uploads/ps1.jpg' }) });
    const services = section('Популярные услуги');
    const choice = (await within(services).findByLabelText('Заменить фото')) as HTMLInputElement;
    expect(choice).toHaveAttribute('accept', 'image/*');

    const big = new File([new Uint8Array(MAX_FORM_FILE_BYTES + 1)], 'big.jpg', { type: 'image/jpeg' });
    fireEvent.change(choice, { target: { files: [big] } });
    await waitFor(() => expect(panelLine()).toHaveTextContent('Не удалось загрузить фото'));
    expect(bridge.paths()).not.toContain('POST /admin/popular-services/ps1/image');

    const small = new File([new Uint8Array([1, 2, 3])], 'ps1.jpg', { type: 'image/jpeg' });
    fireEvent.change(choice, { target: { files: [small] } });
    await waitFor(() => expect(panelLine()).toHaveTextContent('Фото обновлено'));
    const upload = bridge.requests().find((r) => r.path === '/admin/popular-services/ps1/image');
    expect(upload?.form).toEqual([{ name: 'image', fileBase64: 'AQID', fileName: 'ps1.jpg', mime: 'image/jpeg' }]);
  });
});

describe('hostile site text', { timeout: 20_000 }, () => {
  const SCRIPT = '<script>window.__hacked = 1</script>';
  const IMAGE = '<img src=x onerror="window.__hacked = 2">';
  const LINK = 'javascript:window.__hacked=3';

  it.each([
    ['a script tag', SCRIPT],
    ['an image with onerror', IMAGE],
    ['a javascript: link', LINK],
  ])('%s stays inert text everywhere', async (_case, hostile) => {
    await openPanel({
      'GET /admin/services': ok([{ ...STATION, name: hostile, imagePath: null, owner: { name: hostile, phone: hostile } }]),
      'GET /admin/site-pages': ok([{ ...SITE_PAGE, title: hostile, slug: hostile, ctaHref: hostile, content: hostile }]),
      'GET /admin/popular-services': ok([{ ...POPULAR, title: hostile, subcategories: [{ id: 'sc1', title: hostile, active: true }] }]),
      'GET /admin/blog-posts': ok([{ ...POST, title: hostile, slug: hostile, excerpt: hostile }]),
      'GET /admin/homepage-reviews': ok([{ ...REVIEW, name: hostile, text: hostile }]),
      'GET /admin/partner-contracts': ok([{ ...CONTRACT, serviceName: hostile, legalName: hostile, serviceIds: [hostile] }]),
      'GET /admin/users/passwords?q=&page=1': ok({ items: [{ id: 'u1', name: hostile, phone: hostile, role: 'CLIENT' }], total: 1 }),
    });
    const moderation = section('Модерация автосервисов');
    await within(moderation).findByText(hostile, { selector: 'b' });
    await within(section('Пароли пользователей')).findByText(hostile, { selector: 'b' });
    const panel = document.querySelector('.dashboard') as HTMLElement;
    expect(panel.querySelectorAll('script')).toHaveLength(0);
    expect(panel.querySelectorAll('[onerror]')).toHaveLength(0);
    expect(panel.querySelectorAll('img[src="x"]')).toHaveLength(0);
    for (const link of panel.querySelectorAll('a[href]')) {
      expect(link.getAttribute('href')).toMatch(/^(\/|#)/);
    }
    expect(within(section('Страницы сайта')).getAllByDisplayValue(hostile).length).toBeGreaterThan(0);
    expect(within(section('Договоры автосервисов')).getAllByText(hostile).length).toBeGreaterThan(0);
    expect((window as { __hacked?: number }).__hacked).toBeUndefined();
  });
});
